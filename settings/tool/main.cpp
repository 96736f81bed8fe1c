// pemcor, the settings tool: edits the display and sound settings that the game reads at start.
#include <QApplication>
#include <QTimer>

#include <cstdlib>

#include "settings/tool/cfgcmdline.h"
#include "settings/tool/cfgqt.h"

int main(int argc, char** argv) {
  // The split comes first: settings on the command line reach the environment before anything reads it.
  int count = 0;
  std::vector<std::string> words;
  SplitCommandLine(CommandLineFromArgs(argc, argv).c_str(), &count, &words, 32);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Torvane Configuration");
  CfgQtMessageBox box;
  TConfig model(&box, AudioSystemSource());
  model.appName = CommandLineAppName(words);
  CfgQtForm form(&model);
  // Nothing to configure: the tool ends as soon as it runs.
  if (model.terminated) return 0;
  form.show();
  // A run-time harness switch, so that a headless run ends by itself: close after N milliseconds.
  if (const char* after = getenv("PEMCOR_QUIT_AFTER")) {
    int ms = atoi(after);
    QTimer::singleShot(ms > 0 ? ms : 0, &form, [&form] { form.close(); });
  }
  return app.exec();
}
