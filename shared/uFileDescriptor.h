#pragma once
// Closes a file descriptor on every way out of a scope.

#include <unistd.h>

struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};
