#pragma once
// The batch protocol of the page-image converter ScanBinder: started with BinderBatchOption,
// it writes BinderBatchGreeting as its first line, then answers requests, one a line,
// "<pdf file><TAB><list file>", with a line holding the exit code of the one-shot call;
// on success followed by the PDF's page count and the MD5 digest of its bytes (32
// lower-case hexadecimal digits), each after a blank: "0 20 9e107d9d372bb6826bd81d3542a419d6";
// on a failure it may be followed by a blank and the reason, a text that names the file
// and the system's error: "-2 Cannot write file "/out/a.pdf": Input/output error".
// The greeting also lies in the program file as it is, which is how the converter tells a
// program that speaks the protocol from one that someone substituted for it, without
// starting the latter with an argument it may not know.

inline constexpr const char* BinderBatchOption = "--batch";
inline constexpr const char* BinderBatchGreeting = "ScanBinder batch protocol 1";

// Text recognition. A program whose file holds BinderRecognitionGreeting takes the option
// BinderRecognitionOption followed by the languages ("eng", "eng+deu") after its other
// arguments, one-shot or batch, and then gives each page it binds an invisible text
// layer. Its batch answers on success then carry, after the digest and a blank, the pages
// (counted from 1, separated by commas) that it had to leave without text, when there are
// any: "0 20 9e107d9d372bb6826bd81d3542a419d6 3,17". Started with BinderLanguagesOption
// alone it writes BinderRecognitionGreeting as its first line, then the installed
// languages, one a line, and ends with status 0; 255 when recognition is not available.
inline constexpr const char* BinderRecognitionOption = "--ocr=";
inline constexpr const char* BinderLanguagesOption = "--languages";
inline constexpr const char* BinderRecognitionGreeting = "ScanBinder text recognition 1";

// Shared recognition slots. A program whose file holds BinderSlotsGreeting also takes
// BinderSlotsOption followed by the path of a named pipe just before the languages: the
// run's free slots of recognition, one byte each (see uWorkSlots.h). Besides the page
// its own engine reads, it may then read further pages of the same document at once,
// each on an engine of its own while it holds a slot taken from the pipe, and puts the
// slot back after the page. The caller holds one slot for each document it has a
// program bind, so that documents and pages together use the slots there are.
inline constexpr const char* BinderSlotsOption = "--ocr-slots=";
inline constexpr const char* BinderSlotsGreeting = "ScanBinder recognition slots 1";

// The exit codes of ScanBinder's one-shot call, which a batch answer carries as its first
// field too: 0 when the PDF was written, a negative code naming what failed. The converter
// tells each failure to the user in its own words; any other code counts as success.
enum TBinderExitCode {
  ecSuccess = 0,
  ecBadArguments = -1,   // an argument missing or not understood, or the program not started
  ecPdfNotWritten = -2,  // the PDF file could not be written
  ecImageNotRead = -3,   // a page image could not be read
  ecListNotRead = -4     // the list file could not be read, or named no image
};

// Deferred flushes. A program whose file holds BinderDeferredFlushGreeting takes
// BinderDeferredFlushOption right after BinderBatchOption: it then closes the PDFs of the
// batch without flushing each to disk (every write and the close still checked), for a
// caller that flushes all its finished files at once before it relies on them.
inline constexpr const char* BinderDeferredFlushOption = "--no-flush";
inline constexpr const char* BinderDeferredFlushGreeting = "ScanBinder deferred flush 1";
