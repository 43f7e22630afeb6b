/*
 * Builds the questions of a conversion as plain values; nothing is shown or answered here. Four of
 * the functions start from Confirmation, which sets the kind, the program's title, the text and
 * the buttons, and then add their own data; the two prompts about volumes fill the question
 * themselves. Names and counts worked into a text are also stored in fields, so the two must be
 * kept in step when either changes.
 */
#include "uDorviQuestions.h"

#include "uProgramIdentity.h"

namespace {

// A confirmation box with the program's title.
TQuestion Confirmation(TQuestionKind Kind, std::string Text, TMsgButtons Buttons) {
  // Fields not set here, such as the icon, keep the defaults of TQuestion; the callers add the
  // data fields afterwards.
  TQuestion Question;
  Question.Kind = Kind;
  Question.Caption = ProgramIdentity().ApplicationTitle;
  Question.Text = std::move(Text);
  Question.Buttons = Buttons;
  return Question;
}

// The directory part of a path, ending with "/", and the name after it.
std::string DirectoryOf(const std::string& Path) {
  // "/in/a/x.pdf" gives "/in/a/" here and "x.pdf" in FileNameOf. Without a slash the directory is
  // empty and the name is the whole path, so the two parts joined always give the path again.
  const auto Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}
std::string FileNameOf(const std::string& Path) {
  const auto Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

}  // namespace

TQuestion OverwriteSubmissionQuestion(const std::string& VersionPath) {
  TQuestion Question = Confirmation(TQuestionKind::OverwriteSubmission,
                                    "Do you want to overwrite the current xml submission\r\nin \"" + VersionPath + "\"?",
                                    {TMsgButton::Yes, TMsgButton::No});
  Question.Folder = VersionPath;
  return Question;
}

// The text is the same whether the whole volume or one image is missing; only File tells the two
// cases apart, as it stays empty in the first.
TQuestion InsertVolumeQuestion(const std::string& Volume, const std::string& VolumeFolder,
                               const std::string& MissingImage) {
  TQuestion Question;
  Question.Kind = TQuestionKind::InsertVolume;
  Question.Icon = TMsgKind::Information;
  Question.Caption = "Wrong volume";
  Question.Text = "Please insert the volume " + Volume + " into drive " + VolumeFolder;
  Question.Buttons = {TMsgButton::OK, TMsgButton::Cancel};
  Question.Volume = Volume;
  Question.Folder = VolumeFolder;
  Question.File = MissingImage;
  return Question;
}

// Sets neither caption, icon nor buttons, which stay at their defaults: what is asked for is a
// folder, not a choice between buttons.
TQuestion VolumeFolderQuestion(const std::string& Volume, const std::string& StartFolder) {
  TQuestion Question;
  Question.Kind = TQuestionKind::VolumeFolder;
  Question.Text = "Select directory for volume \"" + Volume + "\"";
  Question.Volume = Volume;
  Question.Folder = StartFolder;
  return Question;
}

// OfAttachment picks both the kind and the noun in the text, so the two cannot disagree. There is
// no plain No: the person ignores the error once, ignores it for all, or cancels.
TQuestion UnreadablePageCountQuestion(bool OfAttachment, const std::string& Path) {
  TQuestion Question = Confirmation(
      OfAttachment ? TQuestionKind::AttachmentPageCountUnreadable : TQuestionKind::DocumentPageCountUnreadable,
      std::string("The ") + (OfAttachment ? "attachment" : "document") + " \"" + FileNameOf(Path) +
          "\"\r\nlocated at \"" + DirectoryOf(Path) +
          "\"\r\ncould not be opend to read the page count.\r\n"
          "WARNING: Without a page count attachment and corresponding document cannot be "
          "compared!\r\n\r\nDo you want to ignore this error?",
      {TMsgButton::Yes, TMsgButton::Cancel, TMsgButton::YesToAll});
  Question.File = Path;
  return Question;
}

// One page count serves for both files, because the question is about an attachment with as many
// pages as the document.
TQuestion ReplaceDocumentQuestion(const std::string& Document, const std::string& Attachment, int PageCount) {
  TQuestion Question = Confirmation(
      TQuestionKind::ReplaceDocument,
      "The document \"" + Document + "\" appears to be similar to\r\nthe attachment \"" + Attachment +
          "\".\r\nThe page count is " + std::to_string(PageCount) +
          ".\r\n\r\nDo you want to replace the document by the original attachment?",
      {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel, TMsgButton::NoToAll, TMsgButton::YesToAll});
  Question.Document = Document;
  Question.Attachment = Attachment;
  Question.PageCount = PageCount;
  return Question;
}

TQuestion UseNonPdfAQuestion(const std::string& File) {
  TQuestion Question = Confirmation(
      TQuestionKind::UseNonPdfA,
      "WARNING!\r\nThe attachment appears to be NOT PDF/A compliant! Using this "
      "attachment is not advisable!\r\n\r\nDo you nevertheless want to use a "
      "non-PDF/A-compliant file?",
      {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel, TMsgButton::NoToAll, TMsgButton::YesToAll});
  // The text does not name the attachment, so this field alone tells which file is meant.
  Question.File = File;
  return Question;
}
