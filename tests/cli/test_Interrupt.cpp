// The signals that stop dorvi-convert: each raises the pending count, and a second one
// after a SIGTERM or SIGHUP ends the program at once by that signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "uInterrupt.h"

namespace {

// Sends Signal to this process and waits until the counting thread has seen it.
void SendAndWaitUntilCounted(int Signal, int Expected) {
  kill(getpid(), Signal);
  while (PendingInterrupts() < Expected) std::this_thread::yield();
}

TEST(InterruptDeathTest, SignalsCountAndASecondAfterTerminationEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct {
    int First, Second;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGHUP, SIGINT}, {SIGTERM, SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.First) + " then " + std::to_string(c.Second));
    EXPECT_EXIT(
        {
          InstallInterruptHandler();
          SendAndWaitUntilCounted(SIGINT, 1);
          if (TerminationRequested()) std::exit(10);  // Ctrl-C is no termination
          SendAndWaitUntilCounted(c.First, 2);
          if (!TerminationRequested() || !TakeInterrupts() || TakeInterrupts()) std::exit(11);
          kill(getpid(), c.Second);
          // Not ended: fail instead of waiting for ever.
          for (int i = 0; i < 30; ++i) sleep(1);
          std::exit(12);
        },
        testing::KilledBySignal(c.Second), "received, stopping");
  }
}

}  // namespace
