// A program started by a test as a process of its own: the game, the settings tool, a tool of the
// project or the test program itself, with an environment the test gives and its output streams
// in files the test reads.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testproc {

// Starts bin (a path, or a name looked up on PATH) with the arguments. The entries of env
// (NAME=VALUE) replace the test's own variables of those names, and the names in unset are left
// out. The standard output goes to the file out and the standard error to err, each made afresh
// ("" keeps the test's own stream; the same file for both gets them in the order written). The
// process, or -1 when it could not be started.
inline pid_t spawn(const std::string& bin, const std::vector<std::string>& args, std::vector<std::string> env,
                   const std::string& out, const std::string& err, const std::vector<std::string>& unset = {}) {
  const size_t given = env.size();
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    const std::string name = item.substr(0, item.find('=') + 1);
    bool replaced = false;
    for (size_t i = 0; i < given; ++i) replaced = replaced || env[i].rfind(name, 0) == 0;
    for (const std::string& u : unset) replaced = replaced || name == u + "=";
    if (!replaced) env.push_back(item);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> store{bin};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!out.empty()) posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!err.empty() && err == out) {
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  } else if (!err.empty()) {
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return r == 0 ? pid : -1;
}

// Waits for the process to end: its exit status, or -1 when it did not exit by itself.
inline int waitExit(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testproc
