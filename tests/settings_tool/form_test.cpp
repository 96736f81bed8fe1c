// The Qt form offscreen: widgets mirror the model, user events reach its handlers, code-set
// widgets fire nothing; and the program itself starts and ends headless.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "settings/tool/cfgqt.h"
#include "tests/settings_tool/tool_fixture.h"
#include "tests/support/spawn_program.h"

// This test program's races inside Qt's uninstrumented libraries are suppressed by the test main,
// with the same rules as tests/settings_tool/tsan-qt.supp (which the started program is given).

namespace {

QApplication* app() {
  static int argc = 1;
  static char name[] = "test_settings_tool_form";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return instance;
}

struct Form : ToolTest {
  std::unique_ptr<TConfig> model;
  std::unique_ptr<CfgQtForm> form;
  void open(const std::string& appName = "") {
    app();
    model = std::make_unique<TConfig>(&box, &audio);
    model->appName = appName;
    form = std::make_unique<CfgQtForm>(model.get());
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    form.reset();
    model.reset();
    ToolTest::TearDown();
  }
  template <class W>
  W* widget(const char* name) {
    W* w = form->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

// Every caption, button, list and page name of every page has at least the room its text needs at
// the desktop's font: nothing is cut.
void expectEveryTextFits(QTabWidget* pages) {
  QWidget* form = pages->window();
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    QApplication::processEvents();
    const QString tab = pages->tabText(page);
    EXPECT_GE(pages->tabBar()->tabRect(page).width(), pages->fontMetrics().horizontalAdvance(tab)) << tab.toStdString();
    for (QWidget* w : form->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      QString text;
      int need = 0, needHeight = 0;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        text = b->text();
        need = b->sizeHint().width();
        needHeight = b->sizeHint().height();
      } else if (auto* l = qobject_cast<QLabel*>(w)) {
        text = l->text();
        need = l->fontMetrics().horizontalAdvance(text);
      } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        text = g->title();
        need = g->minimumSizeHint().width();
      } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i) need = std::max(need, c->fontMetrics().horizontalAdvance(c->itemText(i)));
        text = c->currentText();
      } else {
        continue;
      }
      if (text.isEmpty()) continue;
      EXPECT_GE(w->width(), need) << w->objectName().toStdString() << " cuts '" << text.toStdString() << "'";
      EXPECT_GE(w->height(), needHeight) << w->objectName().toStdString() << " cuts '" << text.toStdString() << "'";
    }
  }
  pages->setCurrentIndex(0);
  QApplication::processEvents();
}

TEST_F(Form, ClickingThroughPagesDevicesAndApply) {
  PLGFXRECADAPTER second = plgfxRecDefaultAdapter();
  second.info.primary = 0;
  memset(second.info.guid, 0x42, sizeof second.info.guid);
  PLGFXRECADAPTER first = plgfxRecDefaultAdapter();
  useMachine({first, second});
  audio.offered = {fakeDevice("Soft", 0, PLSND_METHOD_DEFAULT | PLSND_METHOD_NONE | PLSND_METHOD_OWN)};
  addApp("Alpha");
  addApp("Beta");
  open();
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Настройка"));
  auto* pages = widget<QTabWidget>("PageControl1");
  EXPECT_EQ(pages->tabText(1), QString::fromUtf8("Звук"));
  auto* apply = widget<QPushButton>("Apply");
  EXPECT_FALSE(apply->isEnabled());
  auto* devices = widget<QComboBox>("DeviceCombo");
  ASSERT_EQ(devices->count(), 2);
  EXPECT_EQ(widget<QComboBox>("AppCombo")->currentText(), "Alpha");
  EXPECT_TRUE(box.asked.empty());  // filling the widgets ran no handler

  // Another device: the change is marked and the page refreshed for it.
  devices->setCurrentIndex(1);
  EXPECT_EQ(model->DeviceCombo.index, 1);
  EXPECT_TRUE(apply->isEnabled());
  EXPECT_TRUE(model->FullScreen.checked);  // not the primary display
  EXPECT_EQ(widget<QLineEdit>("DeviceDesc")->text(), "Recording adapter");

  // A method button: clicking the checked one leaves it checked.
  pages->setCurrentIndex(CFG_PAGE_AUDIO);
  EXPECT_EQ(model->page, CFG_PAGE_AUDIO);
  auto* own = widget<QRadioButton>("SpatialNimbraSelect");  // none stored: the game's own method
  EXPECT_TRUE(own->isChecked());
  own->click();
  EXPECT_TRUE(own->isChecked());
  auto* def = widget<QRadioButton>("SpatialDefaultSelect");
  def->click();
  EXPECT_TRUE(def->isChecked());
  EXPECT_FALSE(own->isChecked());
  EXPECT_EQ(model->spatialMethod, 0);
  EXPECT_FALSE(widget<QRadioButton>("SpatialFullSelect")->isEnabled());

  apply->click();
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(number("Alpha", "Windowed"), 0u);
  EXPECT_EQ(value("Alpha", "Preferred Video Device"), std::vector<uint8_t>(16, 0x42));
  EXPECT_EQ(value("Alpha", "Preferred Spatialisation Method"), (std::vector<uint8_t>{0, 0, 0, 0}));

  // The Application page greys the bottom list; a name typed selects its entry.
  pages->setCurrentIndex(CFG_PAGE_APPLICATION);
  EXPECT_FALSE(widget<QComboBox>("AppCombo")->isEnabled());
  widget<QLineEdit>("AppName")->setText("be");
  EXPECT_EQ(widget<QListWidget>("AppList")->currentRow(), 1);
  expectEveryTextFits(pages);
  widget<QPushButton>("OK")->click();
  EXPECT_TRUE(model->closed);
  EXPECT_FALSE(form->isVisible());
}

// The form stands in the middle of the screen at the size its layout gave it.
TEST_F(Form, TheFormIsCentredOnTheScreen) {
  addApp("Alpha");
  open();
  const QRect s = QGuiApplication::primaryScreen()->geometry();
  const QRect f = form->frameGeometry();
  EXPECT_EQ(f.x(), s.x() + s.width() / 2 - f.width() / 2) << f.width() << " x " << f.height();
  EXPECT_EQ(f.y(), s.y() + s.height() / 2 - f.height() / 2);
  EXPECT_EQ(form->size(), form->sizeHint());
}

// A question has the buttons Yes and No in the form's language; No answers no.
TEST_F(Form, QuestionsAskWithTheFormsYesAndNo) {
  app();
  QStringList buttons;
  QString title;
  QTimer::singleShot(0, [&] {
    auto* asked = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!asked) return;
    title = asked->windowTitle();
    for (QAbstractButton* b : asked->buttons()) buttons << b->text();
    asked->button(QMessageBox::No)->click();
  });
  CfgQtMessageBox question;
  EXPECT_FALSE(question.askYesNo("Settings have been changed - would you like to save them?", "KUV Config Utility"));
  EXPECT_EQ(title, "KUV Config Utility");
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("Да"), QString::fromUtf8("Нет")}));
}

TEST_F(Form, TheNamedApplicationHidesItsPageAndTheBottomList) {
  addApp("Torvane");
  addApp("Other");
  open("Torvane");
  EXPECT_EQ(form->windowTitle(), "Torvane Config");
  EXPECT_FALSE(widget<QTabWidget>("PageControl1")->isTabVisible(CFG_PAGE_APPLICATION));
  EXPECT_FALSE(widget<QComboBox>("AppCombo")->isVisible());
}

// Runs the program with the given arguments and extra environment; its exit code.
int runPemcor(std::vector<std::string> args, std::vector<std::string> env) {
  // The given settings replace inherited ones of the same name; the program's own leaks (Qt's,
  // the drivers') are not this test's.
  env.push_back("LSAN_OPTIONS=detect_leaks=0");
  env.push_back("TSAN_OPTIONS=suppressions=" TSAN_QT_SUPP);
  const pid_t pid = testproc::spawn(PEMCOR_BIN, args, env, "", "");
  if (pid <= 0) return -1000;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST_F(Form, TheProgramStartsAndEndsHeadless) {
  std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir, "PEMCOR_QUIT_AFTER=200", "QT_QPA_PLATFORM=offscreen",
                                  "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"};
  // Nothing configurable yet: it ends at once.
  EXPECT_EQ(runPemcor({}, env), 0);
  addApp("Torvane");
  EXPECT_EQ(runPemcor({"Torvane", "PEMCOR_SEEN=1"}, env), 0);
  std::vector<std::string> many;
  for (int i = 0; i < 32; ++i) many.push_back("w" + std::to_string(i));
  EXPECT_EQ(runPemcor(many, env), 255);
}

}  // namespace
