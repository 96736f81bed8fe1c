// The settings tool's form in Qt Widgets: the controls at their places with their captions (the
// game's cp1251 text converted), each event routed to the form model.
#include "settings/tool/cfgqt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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
#include <QVBoxLayout>

#include "settings/tool/cfgtext.h"

namespace {

QString fromGame(const std::string& cp1251) { return QString::fromStdString(CfgTextToUtf8(cp1251)); }
std::string toGame(const QString& text) { return CfgTextFromUtf8(text.toStdString()); }

template <class W>
W* make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  widget->setObjectName(name);
  widget->setGeometry(x, y, w, h);
  return widget;
}

QGroupBox* group(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h) {
  auto* g = make<QGroupBox>(parent, name, x, y, w, h);
  g->setTitle(fromGame(caption));
  return g;
}

void showList(QComboBox* box, const CfgList& list) {
  QSignalBlocker block(box);
  box->clear();
  for (const std::string& item : list.items) box->addItem(fromGame(item));
  box->setCurrentIndex(list.index);
  box->setEnabled(list.enabled);
  box->setVisible(list.visible);
}

void showCheck(QAbstractButton* b, const CfgCheck& c) {
  QSignalBlocker block(b);
  b->setChecked(c.checked);
  b->setEnabled(c.enabled);
  b->setVisible(c.visible);
}

void showEdit(QLineEdit* e, const CfgEdit& c) {
  QSignalBlocker block(e);
  QString text = fromGame(c.text);
  if (e->text() != text) e->setText(text);
  e->setEnabled(c.enabled);
}

}  // namespace

bool CfgQtMessageBox::askYesNo(const std::string& text, const std::string& caption) {
  return QMessageBox::question(QApplication::activeWindow(), fromGame(caption), fromGame(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

template <class F>
void CfgQtForm::run(F&& handler) {
  if (syncing_) return;
  handler();
  sync();
  if (model_->closed) {
    syncing_ = true;  // the close below runs no handler
    close();
    syncing_ = false;
  }
}

CfgQtForm::CfgQtForm(TConfig* model, QWidget* parent) : QDialog(parent), model_(model) {
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(489, 353);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* pages = make<QTabWidget>(this, "PageControl1", 8, 8, 473, 305);
  auto* videoPage = new QWidget;
  videoPage->setObjectName("Video");
  auto* audioPage = new QWidget;
  audioPage->setObjectName("Audio");
  auto* appPage = new QWidget;
  appPage->setObjectName("Application");
  pages->addTab(videoPage, fromGame("\xC2\xE8\xE4\xE5\xEE"));
  pages->addTab(audioPage, fromGame("\xC7\xE2\xF3\xEA"));
  pages->addTab(appPage, fromGame("\xCF\xF0\xE8\xEB\xEE\xE6\xE5\xED\xE8\xE5"));

  auto* appCombo = make<QComboBox>(this, "AppCombo", 16, 320, 273, 21);
  auto* ok = make<QPushButton>(this, "OK", 296, 320, 57, 25);
  ok->setText("OK");
  auto* cancel = make<QPushButton>(this, "Cancel", 360, 320, 57, 25);
  cancel->setText(fromGame("\xCE\xF2\xEC\xE5\xED\xE0"));
  auto* apply = make<QPushButton>(this, "Apply", 424, 320, 57, 25);
  apply->setText(fromGame("\xCF\xF0\xE8\xED\xFF\xF2\xFC"));

  // Video.
  auto* device = group(videoPage, "Device", "\xD3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE", 8, 8, 193, 97);
  auto* deviceCombo = make<QComboBox>(device, "DeviceCombo", 16, 24, 161, 21);
  auto* deviceDesc = make<QLineEdit>(device, "DeviceDesc", 16, 56, 161, 21);
  deviceDesc->setReadOnly(true);
  deviceDesc->setFocusPolicy(Qt::NoFocus);
  auto* mode = group(videoPage, "Mode", "\xD0\xE5\xE6\xE8\xEC", 208, 8, 113, 97);
  auto* modeCombo = make<QComboBox>(mode, "ModeCombo", 24, 24, 81, 21);
  auto* bppCombo = make<QComboBox>(mode, "BppCombo", 24, 56, 81, 21);
  auto* fullScreen = make<QCheckBox>(mode, "FullScreen", 24, 80, 73, 17);
  fullScreen->setText(fromGame("\xC2\xEE \xE2\xE5\xF1\xFC \xFD\xEA\xF0\xE0\xED"));
  auto* misc = group(videoPage, "Misc", "\xD2\xE5\xEA\xF1\xF2\xF3\xF0\xFB", 336, 8, 121, 41);
  auto* dynamic = make<QCheckBox>(misc, "Dynamic", 8, 16, 65, 17);
  dynamic->setText(fromGame("\xC4\xE8\xED\xE0\xEC."));
  auto* filter = group(videoPage, "Filter", "\xD4\xE8\xEB\xFC\xF2\xF0 Mipmap", 336, 56, 121, 49);
  QRadioButton* filterItems[2];
  for (int i = 0; i < 2; ++i) {
    filterItems[i] = make<QRadioButton>(filter, i ? "Filter1" : "Filter0", 8, 14 + 16 * i, 105, 16);
    filterItems[i]->setAutoExclusive(false);
  }

  // Audio.
  auto* drivers = group(audioPage, "GroupBox9", "\xC7\xE2\xF3\xEA\xEE\xE2\xFB\xE5 \xE4\xF0\xE0\xE9\xE2\xE5\xF0\xFB", 8, 8, 241, 105);
  auto* audioDevice = make<QComboBox>(drivers, "AudioDeviceCombo", 16, 24, 217, 21);
  auto* hw3d = make<QRadioButton>(drivers, "AudioHW3d", 16, 72, 112, 17);
  hw3d->setText(fromGame("\xC0\xEF\xEF\xE0\xF0\xE0\xF2\xED\xEE\xE5 3D"));
  auto* sw3d = make<QRadioButton>(drivers, "AudioSW3d", 124, 72, 112, 17);
  sw3d->setText(fromGame("\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xED\xEE\xE5 3D"));
  auto* spatialGroup = group(audioPage, "SpatialMethod", "\xCC\xE5\xF2\xEE\xE4 \xF3\xEF\xEB\xEE\xF2\xED\xE5\xED\xE8\xFF", 256, 8, 201, 105);
  static const char* const kSpatialNames[CFG_SPATIAL_COUNT] = {"SpatialDefaultSelect", "SpatialSWSelect",
                                                               "SpatialFullSelect", "SpatialLightSelect",
                                                               "SpatialNimbraSelect"};
  static const char* const kSpatialCaptions[CFG_SPATIAL_COUNT] = {
      "\xD3\xEF\xEB\xEE\xF2\xED\xE5\xED\xE8\xE5 \xEF\xEE \xF3\xEC\xEE\xEB\xF7\xE0\xED\xE8\xFE", "\xC1\xE5\xE7 \xF3\xEF\xEB\xEE\xF2\xED\xE5\xED\xE8\xFF", "\xD2\xEE\xF7\xED\xEE\xE5 \xF1\xEE\xEE\xF2\xE2\xE5\xF2\xF1\xF2\xE2\xE8\xE5 HRTF", "\xC1\xFB\xF1\xF2\xF0\xFB\xE9 \xE0\xEB\xE3\xEE\xF0\xE8\xF2\xEC HRTF",
      "\xD3\xEF\xEB\xEE\xF2\xED\xE5\xED\xE8\xE5 \xEF\xEE \xEC\xE5\xF2\xEE\xE4\xF3 Nimbra"};
  static const int kSpatialWidths[CFG_SPATIAL_COUNT] = {162, 129, 129, 152, 178};
  QRadioButton* spatial[CFG_SPATIAL_COUNT];
  for (int i = 0; i < CFG_SPATIAL_COUNT; ++i) {
    spatial[i] = make<QRadioButton>(spatialGroup, kSpatialNames[i], 16, 16 + 16 * i, kSpatialWidths[i], 17);
    spatial[i]->setText(fromGame(kSpatialCaptions[i]));
    spatial[i]->setAutoExclusive(false);
  }
  hw3d->setAutoExclusive(false);
  sw3d->setAutoExclusive(false);
  auto* cdVolume = group(audioPage, "GroupBox10", "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC CD", 8, 136, 193, 129);
  auto* mixerLines = make<QComboBox>(cdVolume, "comboMixerLines", 16, 24, 161, 21);
  auto* slider = make<QSlider>(cdVolume, "sldrMixerDevice", 16, 64, 161, 25);
  slider->setOrientation(Qt::Horizontal);
  slider->setRange(0, 127);
  slider->setSingleStep(1);
  slider->setTickPosition(QSlider::NoTicks);
  auto* mixer = make<QPushButton>(cdVolume, "Button1", 48, 104, 97, 17);
  mixer->setText(fromGame("\xC7\xE0\xEF\xF3\xF1\xF2\xE8\xF2\xFC \xEC\xE8\xEA\xF8\xE5\xF0"));
  auto* cdDrive = group(audioPage, "GroupBox11", "\xC2\xFB\xE1\xEE\xF0 \xEF\xF0\xE8\xE2\xEE\xE4\xE0 CD", 208, 136, 105, 129);
  auto* cdCombo = make<QComboBox>(cdDrive, "CDDeviceCombo", 8, 24, 89, 21);

  // Application.
  auto* registered = group(appPage, "GroupBox7", "\xC7\xE0\xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE8\xF0\xEE\xE2\xE0\xED\xEE", 8, 8, 153, 233);
  auto* appList = make<QListWidget>(registered, "AppList", 16, 24, 121, 193);
  auto* rules = group(appPage, "GroupBox2", "\xCF\xF0\xE0\xE2\xE8\xEB\xE0", 168, 8, 153, 233);
  auto* nameLabel = make<QLabel>(rules, "Label1", 16, 24, 31, 13);
  nameLabel->setText(fromGame("\xC8\xEC\xFF:"));
  nameLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  make<QLabel>(rules, "Label2", 8, 56, 0, 0);
  auto* appName = make<QLineEdit>(rules, "AppName", 56, 24, 81, 21);
  auto* add = make<QPushButton>(rules, "Add", 160, 16, 49, 25);
  add->setText(fromGame("\xC4\xEE\xE1\xE0\xE2\xE8\xF2\xFC"));
  auto* resolution = group(rules, "GroupBox8", "\xD0\xE0\xE7\xF0\xE5\xF8\xE5\xED\xE8\xE5", 16, 56, 121, 89);
  auto* widthLabel = make<QLabel>(resolution, "Label5", 40, 16, 40, 13);
  widthLabel->setText(fromGame("\xD8\xE8\xF0\xE8\xED\xE0"));
  auto* heightLabel = make<QLabel>(resolution, "Label6", 80, 16, 40, 13);
  heightLabel->setText(fromGame("\xC2\xFB\xF1\xEE\xF2\xE0"));
  auto* minLabel = make<QLabel>(resolution, "Label3", 16, 32, 22, 21);
  minLabel->setText(fromGame("\xCC\xE8\xED"));
  minLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* maxLabel = make<QLabel>(resolution, "Label4", 13, 56, 25, 21);
  maxLabel->setText(fromGame("\xCC\xE0\xEA\xF1"));
  maxLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* minWidth = make<QLineEdit>(resolution, "MinWidth", 40, 32, 33, 21);
  auto* minHeight = make<QLineEdit>(resolution, "MinHeight", 80, 32, 33, 21);
  auto* maxWidth = make<QLineEdit>(resolution, "MaxWidth", 40, 56, 33, 21);
  auto* maxHeight = make<QLineEdit>(resolution, "MaxHeight", 80, 56, 33, 21);
  auto* del = make<QPushButton>(rules, "Delete", 16, 192, 57, 25);
  del->setText(fromGame("\xD3\xE4\xE0\xEB\xE8\xF2\xFC"));
  auto* save = make<QPushButton>(rules, "Save", 80, 192, 57, 25);
  save->setText(fromGame("\xD1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC"));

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
  connect(fullScreen, &QCheckBox::clicked, this, [this, m] { run([&] { m->ClickFullScreen(); }); });
  connect(dynamic, &QCheckBox::clicked, this, [this, m] { run([&] { m->ClickDynamic(); }); });
  for (int i = 0; i < 2; ++i) {
    connect(filterItems[i], &QRadioButton::clicked, this, [this, m, i] {
      run([&] {
        if (m->Filter.index == i) return;  // a checked radio button ignores the click
        m->Filter.index = i;
        m->FilterClick();
      });
    });
  }
  connect(audioDevice, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->AudioDeviceCombo.index = i; m->AudioDeviceComboChange(); }); });
  connect(hw3d, &QRadioButton::clicked, this, [this, m] { run([&] { m->ClickAudioHW3d(); }); });
  connect(sw3d, &QRadioButton::clicked, this, [this, m] { run([&] { m->ClickAudioSW3d(); }); });
  for (int i = 0; i < CFG_SPATIAL_COUNT; ++i)
    connect(spatial[i], &QRadioButton::clicked, this, [this, m, i] { run([&] { m->ClickSpatial(i); }); });
  connect(mixerLines, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->comboMixerLines.index = i; m->comboMixerLinesChange(); }); });
  connect(slider, &QSlider::valueChanged, this, [this, m](int v) { run([&] { m->sldrMixerDevice.position = v; m->sldrMixerDeviceChange(); }); });
  connect(mixer, &QPushButton::clicked, this, [this, m] { run([&] { m->Button1Click(); }); });
  connect(cdCombo, &QComboBox::currentIndexChanged, this, [this, m](int i) { run([&] { m->CDDeviceCombo.index = i; m->CDDeviceComboChange(); }); });
  connect(appList, &QListWidget::itemClicked, this, [this, m, appList] { run([&] { m->AppList.index = appList->currentRow(); m->AppListClick(); }); });
  connect(appName, &QLineEdit::textChanged, this, [this, m](const QString& t) { run([&] { m->AppName.text = toGame(t); m->AppNameChange(); }); });
  QLineEdit* rule[4] = {minWidth, minHeight, maxWidth, maxHeight};
  CfgEdit* ruleModel[4] = {&m->MinWidth, &m->MinHeight, &m->MaxWidth, &m->MaxHeight};
  for (int i = 0; i < 4; ++i) {
    CfgEdit* target = ruleModel[i];
    connect(rule[i], &QLineEdit::textChanged, this, [this, target](const QString& t) {
      if (!syncing_) target->text = toGame(t);
    });
  }
  connect(del, &QPushButton::clicked, this, [this, m] { run([&] { m->DeleteClick(); }); });
  connect(save, &QPushButton::clicked, this, [this, m] { run([&] { m->SaveClick(); }); });

  model_->FormCreate();
  sync();
  // The form stands in the middle of the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect s = screen->geometry();
    move(s.width() / 2 - width() / 2, s.height() / 2 - height() / 2);
  }
}

void CfgQtForm::sync() {
  syncing_ = true;
  const TConfig& m = *model_;
  setWindowTitle(fromGame(m.caption));
  auto* pages = findChild<QTabWidget*>("PageControl1");
  {
    QSignalBlocker block(pages);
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
  findChild<QGroupBox*>("Filter")->setEnabled(m.Filter.enabled);
  for (int i = 0; i < 2; ++i) {
    auto* b = findChild<QRadioButton*>(i ? "Filter1" : "Filter0");
    QSignalBlocker block(b);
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
  for (int i = 0; i < CFG_SPATIAL_COUNT; ++i) showCheck(findChild<QRadioButton*>(kSpatialNames[i]), m.Spatial[i]);
  showList(findChild<QComboBox*>("comboMixerLines"), m.comboMixerLines);
  {
    auto* s = findChild<QSlider*>("sldrMixerDevice");
    QSignalBlocker block(s);
    s->setValue(m.sldrMixerDevice.position);
  }
  findChild<QPushButton*>("Button1")->setEnabled(m.Button1.enabled);
  showList(findChild<QComboBox*>("CDDeviceCombo"), m.CDDeviceCombo);
  {
    auto* list = findChild<QListWidget*>("AppList");
    QSignalBlocker block(list);
    list->clear();
    for (const std::string& item : m.AppList.items) list->addItem(fromGame(item));
    list->setCurrentRow(m.AppList.index);
  }
  showEdit(findChild<QLineEdit*>("AppName"), m.AppName);
  showEdit(findChild<QLineEdit*>("MinWidth"), m.MinWidth);
  showEdit(findChild<QLineEdit*>("MinHeight"), m.MinHeight);
  showEdit(findChild<QLineEdit*>("MaxWidth"), m.MaxWidth);
  showEdit(findChild<QLineEdit*>("MaxHeight"), m.MaxHeight);
  syncing_ = false;
}

void CfgQtForm::closeEvent(QCloseEvent* event) {
  // Closing by the window frame closes without a question.
  event->accept();
  QDialog::closeEvent(event);
}
