#pragma once
// The machine-readable result of a program (its --json output), written whole and
// checked, the same way for every program.

#include <string>
#include <string_view>

// Writes Text to standard output when Target is "-", else into the file Target (see
// WriteTextFile). Every write and the flush are checked: a result that did not arrive
// whole is no result. The error text ("cannot write to standard output: REASON",
// "cannot write to 'FILE': REASON"), empty on success.
std::string WriteResult(const std::string& Target, std::string_view Text);
