// The settings tool's form in Qt Widgets: the controls at their places with their captions (the
// game's cp1251 text converted), each event routed to the form model.
#include "settings/tool/cfgqt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

#include "settings/tool/cfgtext.h"

namespace {

// The model keeps its texts in the game's cp1251 and Qt keeps QString, so these two convert
// between them by way of UTF-8. A text passed to or from the model without them would show its
// non-ASCII letters wrongly.
QString fromGame(const std::string& cp1251) { return QString::fromStdString(CfgTextToUtf8(cp1251)); }
std::string toGame(const QString& text) { return CfgTextFromUtf8(text.toStdString()); }

// The object name is more than a label: sync() looks its widgets up again with findChild by these
// exact names and uses the result unchecked, so a name changed here must change there too. The
// parent given here owns the widget and deletes it.
template <class W>
W* make(QWidget* parent, const char* name) {
  auto* widget = new W(parent);
  widget->setObjectName(name);
  return widget;
}

// A group box whose children its own layout places, so that its title and texts set its size.
template <class L>
QGroupBox* group(QWidget* parent, const char* name, const char* caption, L** layout) {
  // Constructing the layout with the group as its parent installs it there, so the caller only
  // adds widgets to the layout handed back through the last argument.
  auto* g = make<QGroupBox>(parent, name);
  g->setTitle(fromGame(caption));
  *layout = new L(g);
  return g;
}

QComboBox* combo(QWidget* parent, const char* name) {
  auto* c = make<QComboBox>(parent, name);
  // Wide enough for its longest item: a device name is never cut.
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // An empty list, or one with short items only, still keeps room for about eight characters.
  c->setMinimumContentsLength(8);
  return c;
}

// Rebuilds the whole box from the model's list. The signals are blocked because clear(), addItem()
// and setCurrentIndex() would each report a changed index as if the user had picked it. The index
// is set after the items: Qt selects the first item added to an empty box by itself, and an index
// of -1 must undo that.
void showList(QComboBox* box, const CfgList& list) {
  QSignalBlocker block(box);
  box->clear();
  for (const std::string& item : list.items) box->addItem(fromGame(item));
  box->setCurrentIndex(list.index);
  box->setEnabled(list.enabled);
  box->setVisible(list.visible);
}

// Takes the common button base so that it serves check boxes and radio buttons alike. It
// overwrites whatever state Qt gave the button on the click, so the model's answer is the one that
// stays on the screen.
void showCheck(QAbstractButton* b, const CfgCheck& c) {
  QSignalBlocker block(b);
  b->setChecked(c.checked);
  b->setEnabled(c.enabled);
  b->setVisible(c.visible);
}

void showEdit(QLineEdit* e, const CfgEdit& c) {
  QSignalBlocker block(e);
  QString text = fromGame(c.text);
  // setText() moves the cursor to the end even when the text is the same. As sync() also runs
  // after each key typed into the name field, the comparison lets the user go on typing in the
  // middle of a word.
  if (e->text() != text) e->setText(text);
  e->setEnabled(c.enabled);
}

}  // namespace

// Blocks until the question is answered. Only the Yes button gives true: closing the box by Escape
// or by its frame counts as No.
bool CfgQtMessageBox::askYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, fromGame(caption), fromGame(text), QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  // The buttons speak the form's language, as the system's own buttons do around a question.
  box.button(QMessageBox::Yes)->setText(fromGame(kCfgYes));
  box.button(QMessageBox::No)->setText(fromGame(kCfgNo));
  return box.exec() == QMessageBox::Yes;
}

void CfgQtMessageBox::tell(const std::string& text, const std::string& caption) {
  const QString shown = fromGame(text);
  // The notice also goes to stderr as UTF-8, before the box opens and waits.
  std::fprintf(stderr, "%s\n", shown.toUtf8().constData());
  QMessageBox box(QMessageBox::Information, fromGame(caption), shown, QMessageBox::Ok);
  // With this variable set the notice closes itself after that many milliseconds: "1500" waits a
  // second and a half, while "abc" or "-5" gives 0 and closes it as soon as its event loop runs.
  // The box is the timer's context, so a box closed earlier by hand is not touched later. The Yes
  // and No question does not read the variable.
  if (const char* after = std::getenv("PEMCOR_QUIT_AFTER")) {
    const int ms = std::atoi(after);
    QTimer::singleShot(ms > 0 ? ms : 0, &box, &QMessageBox::accept);
  }
  box.exec();
}

// The way from a user's event to the model: the handler changes the model only, then sync() shows
// the whole model again, so a handler need not know which widgets its change affects. The closed
// flag is looked at last, after the handler and the redraw are done.
template <class F>
void CfgQtForm::run(F&& handler) {
  // Setting widgets from sync() can raise the same signals as the user does. Dropping them here
  // keeps a redraw from running handlers, which would change the model and start another redraw.
  if (syncing_) return;
  handler();
  sync();
  if (model_->closed) {
    syncing_ = true;  // the close below runs no handler
    close();
    syncing_ = false;
  }
}

// Builds the widgets, connects them, lets the model fill itself and then shows it, in that order.
// The form and its connections keep the plain model pointer, so the model has to live as long as
// the form can deliver events.
CfgQtForm::CfgQtForm(TConfig* model, QWidget* parent) : QDialog(parent), model_(model) {
  // The desktop's own font, and layouts instead of fixed places: every caption, button and device
  // name gets the room its text needs, in the tool's language and at any font size.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* main = new QVBoxLayout(this);
  // The window follows its layout's size hint and the user cannot resize it. When a sync() brings
  // a longer device name into a combo box, the window grows with it.
  main->setSizeConstraint(QLayout::SetFixedSize);

  auto* pages = make<QTabWidget>(this, "PageControl1");
  main->addWidget(pages);
  auto* videoPage = new QWidget;
  videoPage->setObjectName("Video");
  auto* audioPage = new QWidget;
  audioPage->setObjectName("Audio");
  auto* appPage = new QWidget;
  appPage->setObjectName("Application");
  // The tabs must be added in the order of CFG_PAGE_VIDEO, CFG_PAGE_AUDIO and CFG_PAGE_APPLICATION
  // (0, 1, 2), because the tab index is stored in the model's page and read back from it without
  // translation.
  pages->addTab(videoPage, fromGame("\xC2\xE8\xE4\xE5\xEE"));
  pages->addTab(audioPage, fromGame("\xC7\xE2\xF3\xEA"));
  pages->addTab(appPage, fromGame("\xCF\xF0\xE8\xEB\xEE\xE6\xE5\xED\xE8\xE5"));

  auto* bottom = new QHBoxLayout;
  main->addLayout(bottom);
  auto* appCombo = combo(this, "AppCombo");
  bottom->addWidget(appCombo, 1);
  auto* ok = make<QPushButton>(this, "OK");
  ok->setText("OK");
  auto* cancel = make<QPushButton>(this, "Cancel");
  cancel->setText(fromGame("\xCE\xF2\xEC\xE5\xED\xE0"));
  auto* apply = make<QPushButton>(this, "Apply");
  apply->setText(fromGame("\xCF\xF0\xE8\xED\xFF\xF2\xFC"));
  for (QPushButton* b : {ok, cancel, apply}) bottom->addWidget(b);

  // Video: the device, the mode, and on the right the texture options above the filter.
  auto* video = new QHBoxLayout(videoPage);
  // One pointer serves all the groups that follow: each call of group() points it at the new
  // group's layout. A group's widgets must therefore be added before the next call, or they land
  // in the wrong box.
  QVBoxLayout* l = nullptr;
  auto* device = group(videoPage, "Device", "\xD3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE", &l);
  auto* deviceCombo = combo(device, "DeviceCombo");
  auto* deviceDesc = make<QLineEdit>(device, "DeviceDesc");
  // This field only displays: its text goes from the model to the widget, so it takes no focus and
  // has no connection below.
  deviceDesc->setReadOnly(true);
  deviceDesc->setFocusPolicy(Qt::NoFocus);
  l->addWidget(deviceCombo);
  l->addWidget(deviceDesc);
  l->addStretch();
  auto* mode = group(videoPage, "Mode", "\xD0\xE5\xE6\xE8\xEC", &l);
  auto* modeCombo = combo(mode, "ModeCombo");
  auto* bppCombo = combo(mode, "BppCombo");
  auto* fullScreen = make<QCheckBox>(mode, "FullScreen");
  fullScreen->setText(fromGame("\xC2\xEE \xE2\xE5\xF1\xFC \xFD\xEA\xF0\xE0\xED"));
  for (QWidget* w : std::initializer_list<QWidget*>{modeCombo, bppCombo, fullScreen}) l->addWidget(w);
  l->addStretch();
  auto* right = new QVBoxLayout;
  auto* misc = group(videoPage, "Misc", "\xD2\xE5\xEA\xF1\xF2\xF3\xF0\xFB", &l);
  auto* dynamic = make<QCheckBox>(misc, "Dynamic");
  dynamic->setText(fromGame("\xC4\xE8\xED\xE0\xEC."));
  l->addWidget(dynamic);
  auto* filter = group(videoPage, "Filter", "\xD4\xE8\xEB\xFC\xF2\xF0 Mipmap", &l);
  QRadioButton* filterItems[2];
  for (int i = 0; i < 2; ++i) {
    filterItems[i] = make<QRadioButton>(filter, i ? "Filter1" : "Filter0");
    // Which button is checked is the model's decision. With Qt's own exclusion on, the checked
    // button of a group refuses to be unchecked from code, and sync() could not show an index of
    // -1, where neither is checked.
    filterItems[i]->setAutoExclusive(false);
    l->addWidget(filterItems[i]);
  }
  right->addWidget(misc);
  right->addWidget(filter);
  right->addStretch();
  video->addWidget(device);
  video->addWidget(mode);
  video->addLayout(right);

  // Audio: drivers and the spatialisation method above the CD volume and drive.
  auto* audio = new QGridLayout(audioPage);
  auto* drivers = group(audioPage, "GroupBox9", "\xC7\xE2\xF3\xEA\xEE\xE2\xFB\xE5 \xE4\xF0\xE0\xE9\xE2\xE5\xF0\xFB", &l);
  auto* audioDevice = combo(drivers, "AudioDeviceCombo");
  auto* hw3d = make<QRadioButton>(drivers, "AudioHW3d");
  hw3d->setText(fromGame("\xC0\xEF\xEF\xE0\xF0\xE0\xF2\xED\xEE\xE5 3D"));
  auto* sw3d = make<QRadioButton>(drivers, "AudioSW3d");
  sw3d->setText(fromGame("\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xED\xEE\xE5 3D"));
  l->addWidget(audioDevice);
  l->addStretch();
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(hw3d);
  kinds->addWidget(sw3d);
  l->addLayout(kinds);
  auto* spatialGroup = group(audioPage, "SpatialMethod", "\xCC\xE5\xF2\xEE\xE4 \xF3\xEF\xEB\xEE\xF2\xED\xE5\xED\xE8\xFF", &l);
  // The order is that of the model's Spatial array and of the method number given to
  // ClickSpatial(), 0 to 4. sync() holds the same table of names, and the captions below follow
  // the same order, so the three change together.
  static const char* const kSpatialNames[CFG_SPATIAL_COUNT] = {"SpatialDefaultSelect", "SpatialSWSelect",
                                                               "SpatialFullSelect", "SpatialLightSelect",
                                                               "SpatialNimbraSelect"};
  static const char* const kSpatialCaptions[CFG_SPATIAL_COUNT] = {
      "\xD3\xEF\xEB\xEE\xF2\xED\xE5\xED\xE8\xE5 \xEF\xEE \xF3\xEC\xEE\xEB\xF7\xE0\xED\xE8\xFE", "\xC1\xE5\xE7 \xF3\xEF\xEB\xEE\xF2\xED\xE5\xED\xE8\xFF", "\xD2\xEE\xF7\xED\xEE\xE5 \xF1\xEE\xEE\xF2\xE2\xE5\xF2\xF1\xF2\xE2\xE8\xE5 HRTF", "\xC1\xFB\xF1\xF2\xF0\xFB\xE9 \xE0\xEB\xE3\xEE\xF0\xE8\xF2\xEC HRTF",
      "\xD3\xEF\xEB\xEE\xF2\xED\xE5\xED\xE8\xE5 \xEF\xEE \xEC\xE5\xF2\xEE\xE4\xF3 Nimbra"};
  QRadioButton* spatial[CFG_SPATIAL_COUNT];
  for (int i = 0; i < CFG_SPATIAL_COUNT; ++i) {
    spatial[i] = make<QRadioButton>(spatialGroup, kSpatialNames[i]);
    spatial[i]->setText(fromGame(kSpatialCaptions[i]));
    spatial[i]->setAutoExclusive(false);
    l->addWidget(spatial[i]);
  }
  // These two share a parent, so Qt would pair them by itself; here too the model decides, and
  // sync() sets each one separately.
  hw3d->setAutoExclusive(false);
  sw3d->setAutoExclusive(false);
  auto* cdVolume = group(audioPage, "GroupBox10", "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC CD", &l);
  auto* mixerLines = combo(cdVolume, "comboMixerLines");
  auto* slider = make<QSlider>(cdVolume, "sldrMixerDevice");
  slider->setOrientation(Qt::Horizontal);
  // The same range as the model's slider position, so a value passes both ways unscaled.
  slider->setRange(0, 127);
  slider->setSingleStep(1);
  slider->setTickPosition(QSlider::NoTicks);
  auto* mixer = make<QPushButton>(cdVolume, "Button1");
  mixer->setText(fromGame("\xC7\xE0\xEF\xF3\xF1\xF2\xE8\xF2\xFC \xEC\xE8\xEA\xF8\xE5\xF0"));
  l->addWidget(mixerLines);
  l->addWidget(slider);
  l->addWidget(mixer, 0, Qt::AlignHCenter);
  auto* cdDrive = group(audioPage, "GroupBox11", "\xC2\xFB\xE1\xEE\xF0 \xEF\xF0\xE8\xE2\xEE\xE4\xE0 CD", &l);
  auto* cdCombo = combo(cdDrive, "CDDeviceCombo");
  l->addWidget(cdCombo);
  l->addStretch();
  audio->addWidget(drivers, 0, 0);
  audio->addWidget(spatialGroup, 0, 1);
  audio->addWidget(cdVolume, 1, 0);
  audio->addWidget(cdDrive, 1, 1);

  // Application: the registered applications beside the rules of the one picked.
  auto* appRow = new QHBoxLayout(appPage);
  auto* registered = group(appPage, "GroupBox7", "\xC7\xE0\xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE8\xF0\xEE\xE2\xE0\xED\xEE", &l);
  auto* appList = make<QListWidget>(registered, "AppList");
  l->addWidget(appList);
  QGridLayout* g = nullptr;
  auto* rules = group(appPage, "GroupBox2", "\xCF\xF0\xE0\xE2\xE8\xEB\xE0", &g);
  auto* nameLabel = make<QLabel>(rules, "Label1");
  nameLabel->setText(fromGame("\xC8\xEC\xFF:"));
  nameLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  make<QLabel>(rules, "Label2")->hide();
  auto* appName = make<QLineEdit>(rules, "AppName");
  auto* add = make<QPushButton>(rules, "Add");
  add->setText(fromGame("\xC4\xEE\xE1\xE0\xE2\xE8\xF2\xFC"));
  QGridLayout* r = nullptr;
  auto* resolution = group(rules, "GroupBox8", "\xD0\xE0\xE7\xF0\xE5\xF8\xE5\xED\xE8\xE5", &r);
  auto* widthLabel = make<QLabel>(resolution, "Label5");
  widthLabel->setText(fromGame("\xD8\xE8\xF0\xE8\xED\xE0"));
  auto* heightLabel = make<QLabel>(resolution, "Label6");
  heightLabel->setText(fromGame("\xC2\xFB\xF1\xEE\xF2\xE0"));
  auto* minLabel = make<QLabel>(resolution, "Label3");
  minLabel->setText(fromGame("\xCC\xE8\xED"));
  minLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* maxLabel = make<QLabel>(resolution, "Label4");
  maxLabel->setText(fromGame("\xCC\xE0\xEA\xF1"));
  maxLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* minWidth = make<QLineEdit>(resolution, "MinWidth");
  auto* minHeight = make<QLineEdit>(resolution, "MinHeight");
  auto* maxWidth = make<QLineEdit>(resolution, "MaxWidth");
  auto* maxHeight = make<QLineEdit>(resolution, "MaxHeight");
  // Room for six digits in the current font plus 12 pixels. This limits the width only: a longer
  // text can still be typed and scrolls inside the field.
  for (QLineEdit* e : {minWidth, minHeight, maxWidth, maxHeight}) e->setMaximumWidth(e->fontMetrics().horizontalAdvance("000000") + 12);
  r->addWidget(widthLabel, 0, 1);
  r->addWidget(heightLabel, 0, 2);
  r->addWidget(minLabel, 1, 0);
  r->addWidget(minWidth, 1, 1);
  r->addWidget(minHeight, 1, 2);
  r->addWidget(maxLabel, 2, 0);
  r->addWidget(maxWidth, 2, 1);
  r->addWidget(maxHeight, 2, 2);
  auto* del = make<QPushButton>(rules, "Delete");
  del->setText(fromGame("\xD3\xE4\xE0\xEB\xE8\xF2\xFC"));
  auto* save = make<QPushButton>(rules, "Save");
  save->setText(fromGame("\xD1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC"));
  g->addWidget(nameLabel, 0, 0);
  g->addWidget(appName, 0, 1);
  g->addWidget(add, 0, 2);
  g->addWidget(resolution, 1, 0, 1, 3);
  // Row 2 holds no widget and takes all the spare height, which keeps the name and resolution rows
  // at the top and the buttons of row 3 at the bottom.
  g->setRowStretch(2, 1);
  auto* ruleButtons = new QHBoxLayout;
  ruleButtons->addWidget(del);
  ruleButtons->addWidget(save);
  ruleButtons->addStretch();
  g->addLayout(ruleButtons, 3, 0, 1, 3);
  appRow->addWidget(registered);
  appRow->addWidget(rules, 1);

  // The connections come after the building on purpose: adding the first tab, for one, already
  // emits currentChanged, and a handler must not run before FormCreate() has filled the model.
  TConfig* m = model_;
  // Events: the control takes its new state in the model, then the handler runs.
  connect(pages, &QTabWidget::currentChanged, this, [this, m](int i) { run([&] { m->page = i; m->PageControl1Change(); }); });
  connect(appCombo, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->AppCombo.index = i; m->AppComboChange(); }); });
  connect(ok, &QPushButton::clicked, this, [this, m] { run([&] { m->OKClick(); }); });
  connect(cancel, &QPushButton::clicked, this, [this, m] { run([&] { m->CancelClick(); }); });
  connect(apply, &QPushButton::clicked, this, [this, m] { run([&] { m->ApplyClick(); }); });
  connect(deviceCombo, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->DeviceCombo.index = i; m->DeviceComboChange(); }); });
  connect(modeCombo, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->ModeCombo.index = i; m->ModeComboChange(); }); });
  connect(bppCombo, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->BppCombo.index = i; m->BppComboChange(); }); });
  // Uses clicked, which setChecked() from code does not emit. Qt has already toggled its own box
  // by now; the new state is not passed on, because the model toggles its own copy and sync() then
  // makes the widget match it.
  connect(fullScreen, &QCheckBox::clicked, this, [this, m] { run([&] { m->ClickFullScreen(); }); });
  connect(dynamic, &QCheckBox::clicked, this, [this, m] { run([&] { m->ClickDynamic(); }); });
  for (int i = 0; i < 2; ++i) {
    connect(filterItems[i], &QRadioButton::clicked, this, [this, m, i] {
      run([&] {
        // This leaves the inner lambda only, so run() still calls sync(), and that is needed. With
        // index 1 and a click on Filter1, Qt has just unchecked the button, its exclusion being
        // off; sync() finds index 1 and checks it again.
        if (m->Filter.index == i) return;  // a checked radio button ignores the click
        m->Filter.index = i;
        m->FilterClick();
      });
    });
  }
  connect(audioDevice, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->AudioDeviceCombo.index = i; m->AudioDeviceComboChange(); }); });
  // The same holds for the 3D and spatial buttons: a click on a checked one unchecks it in Qt, the
  // model ignores the click, and the sync() after it restores the mark.
  connect(hw3d, &QRadioButton::clicked, this, [this, m] { run([&] { m->ClickAudioHW3d(); }); });
  connect(sw3d, &QRadioButton::clicked, this, [this, m] { run([&] { m->ClickAudioSW3d(); }); });
  for (int i = 0; i < CFG_SPATIAL_COUNT; ++i)
    connect(spatial[i], &QRadioButton::clicked, this, [this, m, i] { run([&] { m->ClickSpatial(i); }); });
  connect(mixerLines, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->comboMixerLines.index = i; m->comboMixerLinesChange(); }); });
  // Comes for each value passed while the slider is dragged, not just at its release, so the
  // handler and a full sync() run many times in one drag.
  connect(slider, &QSlider::valueChanged, this, [this, m](int v) { run([&] { m->sldrMixerDevice.position = v; m->sldrMixerDeviceChange(); }); });
  connect(mixer, &QPushButton::clicked, this, [this, m] { run([&] { m->Button1Click(); }); });
  connect(cdCombo, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->CDDeviceCombo.index = i; m->CDDeviceComboChange(); }); });
  // itemClicked comes after the list has moved its current row, so currentRow() is already the
  // clicked one. It also comes for a click on the row already selected, and the handler then runs
  // again.
  connect(appList, &QListWidget::itemClicked, this, [this, m, appList] { run([&] { m->AppList.index = appList->currentRow(); m->AppListClick(); }); });
  connect(appName, &QLineEdit::textChanged, this, [this, m](const QString& t) { run([&] { m->AppName.text = toGame(t); m->AppNameChange(); }); });
  // The two arrays are paired by position, so a field moved in one must move in the other, or a
  // width would be stored as a height.
  QLineEdit* rule[4] = {minWidth, minHeight, maxWidth, maxHeight};
  CfgEdit* ruleModel[4] = {&m->MinWidth, &m->MinHeight, &m->MaxWidth, &m->MaxHeight};
  for (int i = 0; i < 4; ++i) {
    CfgEdit* target = ruleModel[i];
    connect(rule[i], &QLineEdit::textChanged, this, [this, target](const QString& t) {
      // These four fields only store their text; no handler runs and nothing is redrawn. The store
      // cannot wait until saving: the next sync(), caused by any other control, writes the model's
      // text back into the field and would wipe out what was typed. It bypasses run(), so it
      // checks the flag itself.
      if (!syncing_) target->text = toGame(t);
    });
  }
  connect(del, &QPushButton::clicked, this, [this, m] { run([&] { m->DeleteClick(); }); });
  connect(save, &QPushButton::clicked, this, [this, m] { run([&] { m->SaveClick(); }); });

  // FormCreate() works on the model alone, and the widgets stay empty until the sync() after it.
  // That must come before the measuring below, since the items shown decide how wide the window
  // is.
  model_->FormCreate();
  sync();
  // The size its layout gives it is known only once the layout has run.
  main->activate();
  adjustSize();
  centre();
}

// Runs up to three times, as the window's outer size becomes known: from the constructor, at the
// first showing, and when the window manager's frame appears.
void CfgQtForm::centre() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The whole window, frame included, stands in the middle of the screen; before it is shown it
  // has no frame yet.
  const QRect s = screen->geometry();
  const QSize outer = frameGeometry().size().expandedTo(size());
  // move() places the frame's corner, not the client area's, hence the outer size. On a 1920 by
  // 1080 screen at 0,0 a window of 500 by 400 goes to 960 - 250 = 710 and 540 - 200 = 340. The
  // screen's own x and y count when the primary screen does not start at 0,0.
  move(s.x() + s.width() / 2 - outer.width() / 2, s.y() + s.height() / 2 - outer.height() / 2);
}

void CfgQtForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Shown, the window has its frame where the platform adds none itself: it is centred again with it.
  if (!centred_) {
    // The flag stays set, so a form hidden and shown again keeps the place the user gave it.
    centred_ = true;
    centre();
  }
}

bool CfgQtForm::event(QEvent* event) {
  const bool done = QDialog::event(event);
  // A window manager's frame comes after the window is shown, with a move or resize of its own:
  // the first one that brings it centres the form again, frame included.
  const QEvent::Type t = event->type();
  // A frame is known once the outer size differs from the client size, say 500 by 430 around 500
  // by 400. Where the platform draws no frame the sizes stay equal, the flag stays false and this
  // test simply goes on failing.
  if (!framed_ && isVisible() && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::WindowActivate) &&
      frameGeometry().size() != size()) {
    // Set before the move: centre() causes a Move event that comes back into this function, and
    // with the flag still false it would centre again from inside itself.
    framed_ = true;
    centre();
  }
  return done;
}

// The one way from the model to the widgets: it shows the complete state each time instead of
// tracking what changed. The flag is up from the first widget to the last, so no signal raised in
// between reaches a handler. It ends by clearing the flag without restoring an earlier value, so
// it must not be called from code that needs the flag to stay up.
void CfgQtForm::sync() {
  syncing_ = true;
  const TConfig& m = *model_;
  setWindowTitle(fromGame(m.caption));
  auto* pages = findChild<QTabWidget*>("PageControl1");
  {
    QSignalBlocker block(pages);
    // Visibility goes first: hiding the current tab makes Qt pick another one, and the index set
    // afterwards has the last word. Only the tab widget's own signals are blocked, so its inner
    // tab bar still switches the page shown.
    pages->setTabVisible(CFG_PAGE_APPLICATION, m.applicationPageVisible);
    pages->setCurrentIndex(m.page);
  }
  showList(findChild<QComboBox*>("AppCombo"), m.AppCombo);
  findChild<QPushButton*>("Apply")->setEnabled(m.Apply.enabled);
  showList(findChild<QComboBox*>("DeviceCombo"), m.DeviceCombo);
  showList(findChild<QComboBox*>("ModeCombo"), m.ModeCombo);
  showList(findChild<QComboBox*>("BppCombo"), m.BppCombo);
  showEdit(findChild<QLineEdit*>("DeviceDesc"), m.DeviceDesc);
  showCheck(findChild<QCheckBox*>("FullScreen"), m.FullScreen);
  showCheck(findChild<QCheckBox*>("Dynamic"), m.Dynamic);
  // Disabling the group box disables both buttons in it, so they need no enabled state of their
  // own.
  findChild<QGroupBox*>("Filter")->setEnabled(m.Filter.enabled);
  for (int i = 0; i < 2; ++i) {
    auto* b = findChild<QRadioButton*>(i ? "Filter1" : "Filter0");
    QSignalBlocker block(b);
    // The model may offer fewer filters than there are buttons: with one item, Filter0 shows its
    // text and Filter1 is hidden with an empty caption.
    bool present = static_cast<size_t>(i) < m.Filter.items.size();
    b->setVisible(present);
    b->setText(present ? fromGame(m.Filter.items[static_cast<size_t>(i)]) : QString());
    b->setChecked(m.Filter.index == i);
  }
  showList(findChild<QComboBox*>("AudioDeviceCombo"), m.AudioDeviceCombo);
  showCheck(findChild<QRadioButton*>("AudioHW3d"), m.AudioHW3d);
  showCheck(findChild<QRadioButton*>("AudioSW3d"), m.AudioSW3d);
  findChild<QGroupBox*>("SpatialMethod")->setEnabled(m.SpatialMethod.enabled);
  static const char* const kSpatialNames[CFG_SPATIAL_COUNT] = {"SpatialDefaultSelect", "SpatialSWSelect",
                                                               "SpatialFullSelect", "SpatialLightSelect",
                                                               "SpatialNimbraSelect"};
  // Each button has its own enabled state besides that of the group: it can be used only when both
  // allow it.
  for (int i = 0; i < CFG_SPATIAL_COUNT; ++i) showCheck(findChild<QRadioButton*>(kSpatialNames[i]), m.Spatial[i]);
  showList(findChild<QComboBox*>("comboMixerLines"), m.comboMixerLines);
  {
    auto* s = findChild<QSlider*>("sldrMixerDevice");
    QSignalBlocker block(s);
    s->setValue(m.sldrMixerDevice.position);
    s->setEnabled(m.sldrMixerDevice.enabled);
  }
  findChild<QPushButton*>("Button1")->setEnabled(m.Button1.enabled);
  showList(findChild<QComboBox*>("CDDeviceCombo"), m.CDDeviceCombo);
  {
    auto* list = findChild<QListWidget*>("AppList");
    QSignalBlocker block(list);
    list->clear();
    for (const std::string& item : m.AppList.items) list->addItem(fromGame(item));
    // Set after the items are in place, since a row can be selected only once it exists; -1 leaves
    // none selected.
    list->setCurrentRow(m.AppList.index);
  }
  showEdit(findChild<QLineEdit*>("AppName"), m.AppName);
  showEdit(findChild<QLineEdit*>("MinWidth"), m.MinWidth);
  showEdit(findChild<QLineEdit*>("MinHeight"), m.MinHeight);
  showEdit(findChild<QLineEdit*>("MaxWidth"), m.MaxWidth);
  showEdit(findChild<QLineEdit*>("MaxHeight"), m.MaxHeight);
  syncing_ = false;
}

// Both ways of closing pass through here, the window frame and the close() in run(). QDialog
// treats a close as a rejection, so the dialog's result says Rejected even after OK: whether the
// settings were saved cannot be read from it.
void CfgQtForm::closeEvent(QCloseEvent* event) {
  // Closing by the window frame closes without a question.
  event->accept();
  QDialog::closeEvent(event);
}
