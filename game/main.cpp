// The program entry: the command line is joined into one line, as the system hands it over.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvio/qvfs.h"
#include "game/general/apiinit.h"

namespace {

// What a Linux user types first; printed without opening a display or reading any data.
void printUsage() {
  std::puts(
      "usage: torvane [switch ...]\n"
      "  (none)          the front end\n"
      "  -nogui          no front end: one time trial with the car BCAR on the track tracks\\trk2\n"
      "  -demo           no front end: the same time trial as -nogui (the demonstration\n"
      "                  race of computer drivers is the front end's Demo button)\n"
      "  -net            no front end: the network dialogs, then one network race on the host's track\n"
      "  -russian, -french, -german, -spanish, -italian, -dutch, -swedish, -portuguese\n"
      "                  the language; without one, the user's locale (the first of LC_ALL,\n"
      "                  LC_MESSAGES, LANG that is set) where it names one of these, else russian\n"
      "  -d FILE         log every file opened to FILE\n"
      "  -dumpdxtc       write the compressed textures out\n"
      "  -nodxtc         do not use compressed textures\n"
      "  -logo1 .. -logo12  the hardware-vendor logo of the race display\n"
      "  -nocaptivemouse, -ncm  the mouse through window messages, a normal window frame\n"
      "  -nokatmai       do not use SSE\n"
      "  -fpuexceptions  unmask the floating-point exceptions\n"
      "  NAME=VALUE      put into the environment before anything else runs\n"
      "  -h, -help       a report listing the language switches\n"
      "  --help          this text\n"
      "Later switches override earlier ones. Environment:\n"
      "  QENAPPDATA=DIR  the data folder (else the settings store's entry, else the installed data)\n"
      "  SDL_VIDEODRIVER=offscreen  no display;  ALSOFT_DRIVERS=null  no sound output\n"
      "  TORVANE_QUIT_AFTER=N  TORVANE_GRAB=a,b,...  TORVANE_SEED=N  TORVANE_FIXED_STEP=S  harness switches\n"
      "See the README for the others.");
}

// An installed game finds its data where the install put it, relative to the program's own folder,
// when neither the environment nor the settings store names a data folder.
void useInstalledData() {
#ifdef TORVANE_INSTALLED_DATA
  const char* var = qvfsGetAppDataVar();
  if (const char* env = getenv(var); env && *env) return;
  char value[512] = {};
  qvfsRegGetString("Software\\Pelmora\\Quenda", var, value);
  if (value[0]) return;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  exe[n] = 0;
  std::string dir(exe);
  dir.resize(dir.rfind('/') + 1);
  dir += TORVANE_INSTALLED_DATA;
  SetInstalledDataFolder(dir.c_str());
  struct stat st{};
  if (stat((dir + "/torvane.xfs").c_str(), &st) == 0) setenv(var, dir.c_str(), 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      printUsage();
      return 0;
    }
  }
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  useInstalledData();
  return WinMain(nullptr, nullptr, line.c_str(), 1);
}
