#pragma once
// Ctrl-C as the Stop button. SIGINT only raises a counter; the front end turns it into
// the cancel question and the abort flag at its next notification, as the window does
// with its Stop button.

// Blocks SIGINT in the calling thread and starts a thread that counts each SIGINT.
// Call first thing in main, before any other thread exists. Child programs inherit the
// blocked signal, so a Ctrl-C on the terminal does not kill the page-image converter in
// the middle of a document; the run stops at its next check instead.
void InstallInterruptHandler();

// Number of SIGINTs received and not yet taken.
int PendingInterrupts();

// Takes every pending SIGINT; true when there was one.
bool TakeInterrupts();
