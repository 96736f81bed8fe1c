// torvane-xfsar: packs a folder into a "KUV DAT" archive, lists one, or extracts one.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/xfsar/xfsar.h"

namespace {
// Returns the exit status, so main can print the text and leave in one statement.
int usage() {
  fprintf(stderr,
          "usage: torvane-xfsar pack [--store | --compress] [--old-style] ARCHIVE FOLDER\n"
          "       torvane-xfsar list ARCHIVE\n"
          "       torvane-xfsar extract ARCHIVE FOLDER\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1], error;
  if (command == "pack") {
    int method = XFSAR_AUTO;
    XfsarOptions options;
    std::vector<std::string> args;
    // Options may stand before, between or after the two paths, and of --store and --compress the
    // later one wins. A misspelt option counts as a path, so "pack --stor A F" has three and ends
    // in the usage text.
    for (int i = 2; i < argc; ++i) {
      if (strcmp(argv[i], "--store") == 0) {
        method = XFSAR_STORE;
      } else if (strcmp(argv[i], "--compress") == 0) {
        method = XFSAR_COMPRESS;
      } else if (strcmp(argv[i], "--old-style") == 0) {
        options.oldStyle = true;
      } else {
        args.push_back(argv[i]);
      }
    }
    if (args.size() != 2) return usage();
    std::vector<XfsarMember> members;
    if (!xfsarCollectFolder(args[1], {}, &members, &error)) {
      fprintf(stderr, "torvane-xfsar: %s\n", error.c_str());
      return 1;
    }
    // The method holds for the whole archive; collecting the folder leaves it at the member's
    // default.
    for (XfsarMember& m : members) m.method = method;
    if (!xfsarPack(args[0], members, options, &error)) {
      fprintf(stderr, "torvane-xfsar: %s\n", error.c_str());
      return 1;
    }
    printf("%zu members packed into %s\n", members.size(), args[0].c_str());
    return 0;
  }
  // xfsarPrintList reports its own errors and returns an exit status, unlike the pack and extract
  // calls, which return 0 on failure.
  if (command == "list" && argc == 3) return xfsarPrintList(argv[2], stdout, stderr);
  if (command == "extract" && argc == 4) {
    if (!xfsarExtract(argv[2], argv[3], &error)) {
      fprintf(stderr, "torvane-xfsar: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return usage();
}
