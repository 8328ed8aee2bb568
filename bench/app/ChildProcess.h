#pragma once
// A benchmark run in a child process of its own, so that its memory figures
// are its own: this program again, with "--child" and the given arguments,
// its standard output on a pipe.
#include <unistd.h>

#include <string>
#include <vector>

struct TChild {
  pid_t Pid = -1;
  int Output = -1;  // the read end of the child's standard output
};

inline TChild StartChild(const char* self, const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(self), const_cast<char*>("--child")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(self, argv.data());
    _exit(127);
  }
  close(out[1]);
  return {child, out[0]};
}
