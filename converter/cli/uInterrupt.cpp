#include "uInterrupt.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace {
std::atomic<int> Pending{0};
}

void InstallInterruptHandler() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A SIGINT that was already pending when the program started counts as well.
  timespec immediately{0, 0};
  while (sigtimedwait(&set, nullptr, &immediately) == SIGINT) Pending.fetch_add(1);
  std::thread([set] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0 && sig == SIGINT) Pending.fetch_add(1);
    }
  }).detach();
}

int PendingInterrupts() { return Pending.load(); }

bool TakeInterrupts() { return Pending.exchange(0) > 0; }
