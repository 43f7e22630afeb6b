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

// Workers on other machines (a cluster's tasks). A program whose file holds
// BinderClusterGreeting takes, as its first arguments and before all others:
//  - BinderCoresOption followed by a number N: with recognition it reads up to N pages
//    of a document at once on engines of its own, as the shared slots let a local
//    program do; the slots of the machine it runs on are not the converter's to share;
//  - BinderTellNodeOption: in batch mode it writes, right after the greeting, a line
//    BinderNodeLinePrefix followed by the name of the machine it runs on (the
//    scheduler's name for it where it gives one), so that the converter can count the
//    machines its workers used.
// Started with BinderProbeOption, an image and a folder (three arguments in all), it
// checks that it can read the image and create and remove a file in the folder, writes
// BinderProbeAnswer and the machine's name on one line and ends with status 0, or writes
// the reason naming the path and ends with status 1: the converter's check that the
// machines of a cluster see the dossier and the destination at the same paths.
inline constexpr const char* BinderClusterGreeting = "ScanBinder cluster workers 1";
inline constexpr const char* BinderCoresOption = "--cores=";
inline constexpr const char* BinderTellNodeOption = "--tell-node";
inline constexpr const char* BinderNodeLinePrefix = "node ";
inline constexpr const char* BinderProbeOption = "--probe";
inline constexpr const char* BinderProbeAnswer = "probe ok on ";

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

// Page text. A program whose file holds BinderPageTextGreeting writes, beside every PDF it
// binds with text recognition, the words it recognised into the PDF's file name followed
// by BinderPageTextEnding: UTF-8, each page's lines in reading order (words separated by
// one blank, each line ended by a line feed), the pages separated by a form feed, so a
// document of n pages has n - 1 form feeds. The file is written whole after the PDF and
// only when the PDF was; it tells the caller the text without reading the PDF back.
inline constexpr const char* BinderPageTextGreeting = "ScanBinder page text 1";
inline constexpr const char* BinderPageTextEnding = ".txt";

// Pages shown the right way up. A program whose file holds BinderRotateGreeting also
// takes BinderRotateOption just before the slots and the languages: each page that text
// recognition found turned sideways or upside down then gets the display rotation that
// shows it upright. Its image stays as stored; without the option no page is rotated.
inline constexpr const char* BinderRotateOption = "--ocr-rotate-pages";
inline constexpr const char* BinderRotateGreeting = "ScanBinder page rotation 1";

// Deferred flushes. A program whose file holds BinderDeferredFlushGreeting takes
// BinderDeferredFlushOption right after BinderBatchOption: it then closes the PDFs of the
// batch without flushing each to disk (every write and the close still checked), for a
// caller that flushes all its finished files at once before it relies on them.
inline constexpr const char* BinderDeferredFlushOption = "--no-flush";
inline constexpr const char* BinderDeferredFlushGreeting = "ScanBinder deferred flush 1";
