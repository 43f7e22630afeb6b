#pragma once
// The batch protocol of the page-image converter ScanBinder: started with BinderBatchOption,
// it writes BinderBatchGreeting as its first line, then answers requests, one a line,
// "<pdf file><TAB><list file>", with a line holding the exit code of the one-shot call.
// The greeting also lies in the program file as it is, which is how the converter tells a
// program that speaks the protocol from one that someone substituted for it, without
// starting the latter with an argument it may not know.

inline constexpr const char* BinderBatchOption = "--batch";
inline constexpr const char* BinderBatchGreeting = "ScanBinder batch protocol 1";
