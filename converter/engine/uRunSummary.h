#pragma once
// What a run did, in the words both front ends use: how its documents came to be, which
// pages got text, what was kept when it wrote no submission, and the window's one line
// after a run.

#include <string>

#include "uRunOutcome.h"

// "10 documents (8 bound, 2 from the cache)", "10 documents (placeholders)", "0 documents".
std::string DocumentsPhrase(int Documents, int FromCache, bool Placeholders);

// "200 pages (195 with text, 5 without)" with text recognition, else "200 pages".
std::string PagesPhrase(long long Pages, bool Recognised, long long WithoutText);

// What a run that wrote no submission kept: "the previous submission in DIR was kept
// unchanged" (without " in DIR" unless Where), or "there was no previous submission to
// keep".
std::string KeptPhrase(const std::string& PreviousFolder, bool Where = true);

// The line the window shows after a run: what it converted and how long it took; or
// what was kept after a refused overwrite, a failure or a stop (the window names the
// folder in a line of its own).
std::string RunResultText(const TRunOutcome& Outcome);
