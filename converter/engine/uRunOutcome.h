#pragma once
// What a conversion run came to, as the engine found it: how the run ended, what the
// submission holds, the warnings, the link registration, what became of the previous
// submission and how long the run took. Execute fills it; the front ends only turn it
// into an exit status, a summary or a message box, so that they agree by construction.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// How a run ended.
enum class TRunEnd {
  Converted,  // a new, complete submission is in the version folder
  Kept,       // the overwrite question was declined: the existing submission stays
  Failed,     // errors were recorded (Errors); a previous submission is back in place
  Stopped,    // stopped on request; a previous submission is back in place
  Raised,     // an unexpected error ended the run (RaisedError)
};

// What became of the version folder that was there before the run: none there (or the
// run ended before it knew its version folder), kept (also put back after a failure or
// stop), or replaced by a complete new submission.
enum class TPreviousSubmission { None, Kept, Replaced };

struct TRunOutcome {
  TRunEnd End = TRunEnd::Raised;
  // The errors of a failed run, in the order recorded; the message of an error that
  // ended the run.
  std::vector<std::string> Errors;
  // Positions in Errors of those that a declined request to insert a missing volume
  // caused (for a front end that could ask nobody to show the way out instead).
  std::vector<std::size_t> DeclinedVolumeErrors;
  std::string RaisedError;
  // Set when the paths were refused because the destination lies inside the dossier or
  // the source inside the submission: the sentence that names both (also in Errors).
  std::string DossierOverlap;
  // What the run met or changed on its own to get on, one line each; they let it succeed.
  std::vector<std::string> Warnings;
  // Why the document cache could not be written (the run went on without it); empty
  // when it could.
  std::string CacheWarning;
  // The version folder, once the run knew it, and its index.html when a converted or
  // kept submission has one.
  std::string VersionPath;
  std::string Viewer;
  // The SHA-256 over the files of the submission a converted run wrote (as
  // SubmissionFingerprint gives it, for its receiver to check); empty otherwise.
  std::string Fingerprint;
  TPreviousSubmission PreviousSubmission = TPreviousSubmission::None;
  // The link-registration file a converted run wrote; when writing it failed, the
  // folder it was to go to and the reason (the submission itself is complete).
  std::string RegistrationFile;
  std::string RegistrationFolder;
  std::string RegistrationError;
  // The index.html the registration of the same key led to before, when that was
  // another submission's (the same dossier and version converted into another folder).
  std::string RegistrationReplacedIndex;
  // What the submission holds, and what steps 11 and 12 changed in it.
  int Documents = 0, Pages = 0, Attachments = 0, AdditionalFiles = 0;
  int DuplicatesMerged = 0, DocumentsReplaced = 0;
  // How the documents came to be: placeholders, or bound (with text recognition or
  // without) except those copied from the document cache; the pages recognition had to
  // leave without text.
  bool Placeholders = false, Recognised = false;
  int DocumentsFromCache = 0;
  long long PagesWithoutText = 0;
  // The version folder that holds the previous submission again, when it was kept (also
  // put back after a failure or a stop); empty otherwise.
  std::string PreviousFolder;
  // Step 06's workers on a Slurm cluster (0: none) and the machines their tasks ran on.
  int ClusterWorkers = 0;
  std::vector<std::string> ClusterNodes;
  // When Execute began and ended.
  std::chrono::steady_clock::time_point Started, Ended;

  // Whether a converted run's link registration is in place.
  bool Registered() const { return End == TRunEnd::Converted && !RegistrationFile.empty() && RegistrationError.empty(); }
  // The warning of a converted run whose link registration could not be written,
  // starting in lower case; empty otherwise.
  std::string RegistrationWarning() const;
  // The run's time in seconds.
  double Seconds() const { return std::chrono::duration<double>(Ended - Started).count(); }
};
