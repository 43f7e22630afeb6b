#pragma once
// The one interface through which the engine and the shared library reach a person:
// message boxes, questions, folder and file prompts, progress notifications and the
// chance to process pending input. Each front end (window, terminal, tests) installs
// its own implementation; nothing below a front end knows which one it talks to.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The buttons a box may offer, and the answer it gives.
enum class TMsgButton { OK, Cancel, Yes, No, YesToAll, NoToAll };

// A set of buttons, in the order in which a box shows them.
class TMsgButtons {
public:
  TMsgButtons(std::initializer_list<TMsgButton> Buttons);
  bool Contains(TMsgButton Button) const { return (Mask & Bit(Button)) != 0; }
  bool operator==(const TMsgButtons&) const = default;

private:
  static unsigned Bit(TMsgButton Button) { return 1u << static_cast<unsigned>(Button); }
  unsigned Mask = 0;
};

// The icon of a box.
enum class TMsgKind { Information, Error, Warning, Confirmation };

// What a question of the engine asks, beside the text a person reads. A front end that
// answers for a person, or tells what was answered, decides by the kind and the fields,
// never by the words.
enum class TQuestionKind {
  Plain,                          // no identity of its own: the text is all there is
  Cancel,                         // whether to stop the run
  OverwriteSubmission,            // Folder: the version folder that holds a submission
  InsertVolume,                   // Volume; Folder: where its page images are looked for;
                                  // File: the image, when its folder is there
  VolumeFolder,                   // a folder prompt for Volume, starting in Folder
  AttachmentPageCountUnreadable,  // File: the attachment whose pages cannot be counted
  DocumentPageCountUnreadable,    // File: the document whose pages cannot be counted
  ReplaceDocument,                // Document, Attachment: their titles; PageCount
  UseNonPdfA,                     // whether to use an attachment that is not PDF/A
};

struct TQuestion {
  TQuestionKind Kind = TQuestionKind::Plain;
  TMsgKind Icon = TMsgKind::Confirmation;
  std::string Caption;
  std::string Text;  // exactly what a person reads (the title of a folder prompt)
  TMsgButtons Buttons{TMsgButton::OK};
  // The fields the kind names; empty (or -1) otherwise.
  std::string Volume;
  std::string Folder;
  std::string File;
  std::string Document;
  std::string Attachment;
  int PageCount = -1;
};

class TUserInterface {
public:
  virtual ~TUserInterface() = default;

  // A question of the engine with its identity; by default shown as Confirm shows its
  // text.
  virtual TMsgButton Ask(const TQuestion& Question) {
    return Confirm(Question.Icon, Question.Caption, Question.Text, Question.Buttons);
  }

  // A folder prompt of the engine with its identity, starting in Question.Folder; by
  // default shown as SelectFolder shows its title.
  virtual std::optional<std::string> AskFolder(const TQuestion& Question) {
    return SelectFolder(Question.Text, Question.Folder);
  }

  // A message box with one OK button; returns when the person has closed it.
  virtual void ShowMessage(TMsgKind Kind, const std::string& Caption, const std::string& Text) = 0;

  // A modal question with the given buttons; returns the button chosen. Closing the
  // box without a choice answers Cancel when offered, else No.
  virtual TMsgButton Confirm(TMsgKind Kind, const std::string& Caption, const std::string& Text,
                             TMsgButtons Buttons) = 0;

  // A folder prompt starting in StartFolder; nothing when the person cancels.
  virtual std::optional<std::string> SelectFolder(const std::string& Caption,
                                                  const std::string& StartFolder) = 0;

  // A file prompt with a title and a filter ("Name (*.html)|*.html"); nothing when cancelled.
  virtual std::optional<std::string> SelectFile(const std::string& Title,
                                                const std::string& Filter) = 0;

  // The synchronous progress notification of a conversion run: codes 0 to 100 carry
  // a text (maybe empty), 199 clears, 200 + n carries the state of step n.
  virtual void Notify(int Code, int State, std::string_view Text) = 0;

  // Lets the front end serve pending input (its Stop button) during a long loop.
  virtual void ProcessPendingInput() = 0;
};

// The front end installed for this program. Without one, a silent implementation
// answers every question No (or Cancel), cancels every prompt and ignores progress.
TUserInterface& UserInterface();

// Installs a front end (nullptr restores the silent one); returns the previous one.
TUserInterface* SetUserInterface(TUserInterface* Ui);

// Installs a front end for the lifetime of a scope, then restores the previous one.
class TUserInterfaceScope {
public:
  explicit TUserInterfaceScope(TUserInterface& Ui) : Previous(SetUserInterface(&Ui)) {}
  ~TUserInterfaceScope() { SetUserInterface(Previous); }
  TUserInterfaceScope(const TUserInterfaceScope&) = delete;
  TUserInterfaceScope& operator=(const TUserInterfaceScope&) = delete;

private:
  TUserInterface* Previous;
};
