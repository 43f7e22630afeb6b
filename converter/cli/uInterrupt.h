#pragma once
// Ctrl-C as the Stop button, and SIGTERM and SIGHUP (a timeout, a service manager, a
// closed terminal) as a stop that is not asked back. A signal only raises a counter;
// the front end turns it into the cancel question or the abort flag at its next
// notification, as the window does with its Stop button.

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and starts a thread that
// counts them. Call first thing in main, before any other thread exists. Child programs
// inherit the blocked signals, so a Ctrl-C on the terminal does not kill the page-image
// converter in the middle of a document; the run stops at its next check instead. A
// second signal after a SIGTERM or SIGHUP ends the program at once by that signal.
void InstallInterruptHandler();

// Number of signals received and not yet taken.
int PendingInterrupts();

// Takes every pending signal; true when there was one.
bool TakeInterrupts();

// Whether a SIGTERM or SIGHUP has been received: the run stops without asking.
bool TerminationRequested();

// While it lives, Ctrl-C typed on the terminal Fd no longer makes the terminal throw
// away output that the program has written and the terminal not yet shown: the step
// display is redrawn in place, and a redraw cut short would leave the cursor where the
// program does not expect it. Does nothing when Fd is no terminal or the program is
// not in its foreground; undoes only its own change, also when a second signal ends the
// program at once.
class TKeepOutputOnInterrupt {
public:
  explicit TKeepOutputOnInterrupt(int Fd);
  ~TKeepOutputOnInterrupt();
  TKeepOutputOnInterrupt(const TKeepOutputOnInterrupt&) = delete;
  TKeepOutputOnInterrupt& operator=(const TKeepOutputOnInterrupt&) = delete;

private:
  int Fd = -1;  // the terminal whose mode was changed, else -1
};
