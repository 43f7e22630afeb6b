#include "uInterrupt.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> Pending{0};
std::atomic<bool> Terminating{false};
// The terminal whose output is kept at Ctrl-C (TKeepOutputOnInterrupt), else -1.
std::atomic<int> KeptOutputFd{-1};

// Lets Ctrl-C on the terminal discard pending output again, as it did before.
void RestoreOutputFlush(int Fd) {
  termios modes{};
  if (Fd < 0 || tcgetattr(Fd, &modes) != 0) return;
  modes.c_lflag &= ~static_cast<tcflag_t>(NOFLSH);
  tcsetattr(Fd, TCSANOW, &modes);
}

// Ends the program at once by the signal's own default action.
[[noreturn]] void DieBy(int Signal) {
  RestoreOutputFlush(KeptOutputFd.exchange(-1));
  signal(Signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, Signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(Signal);
  _exit(128 + Signal);
}

void Count(int Signal) {
  if (Signal == SIGTERM || Signal == SIGHUP) {
    // A second request to end while the first one is being carried out (the run
    // finishing its current page images and deleting its version folder) ends at once.
    if (Terminating.exchange(true)) DieBy(Signal);
    const char* text = Signal == SIGTERM ? "dorvi-convert: SIGTERM received, stopping\n"
                                         : "dorvi-convert: SIGHUP received, stopping\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  } else if (Terminating.load()) {
    DieBy(Signal);
  }
  Pending.fetch_add(1);
}

}  // namespace

void InstallInterruptHandler() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A signal that was already pending when the program started counts as well.
  timespec immediately{0, 0};
  for (int sig; (sig = sigtimedwait(&set, nullptr, &immediately)) > 0;) Count(sig);
  std::thread([set] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0) Count(sig);
    }
  }).detach();
}

int PendingInterrupts() { return Pending.load(); }

bool TakeInterrupts() { return Pending.exchange(0) > 0; }

bool TerminationRequested() { return Terminating.load(); }

TKeepOutputOnInterrupt::TKeepOutputOnInterrupt(int Terminal) {
  termios modes{};
  // A program in the background may not change the terminal (it would be stopped).
  if (!isatty(Terminal) || tcgetpgrp(Terminal) != getpgrp() || tcgetattr(Terminal, &modes) != 0) return;
  if (modes.c_lflag & NOFLSH) return;  // already so: nothing to undo later
  modes.c_lflag |= NOFLSH;
  if (tcsetattr(Terminal, TCSANOW, &modes) != 0) return;
  Fd = Terminal;
  KeptOutputFd.store(Fd);
}

TKeepOutputOnInterrupt::~TKeepOutputOnInterrupt() {
  if (Fd >= 0 && KeptOutputFd.exchange(-1) == Fd) RestoreOutputFlush(Fd);
}
