#pragma once
// The user-interface interface in Qt: message boxes, questions, the folder and file
// dialogs, and the progress notifications, which a window turns into its own display.

#include <QFileDialog>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "uUserInterface.h"

class TQtUserInterface : public TUserInterface {
public:
  TQtUserInterface() = default;

  // A QMessageBox over the active window, titled Caption, with CR LF read as a line break;
  // it stays on top of every window and is raised and activated when shown (so are the
  // boxes of Confirm).
  void ShowMessage(TMsgKind Kind, const std::string& Caption, const std::string& Text) override;
  // Offers exactly the buttons asked for; Escape or closing the box answers Cancel when
  // offered, else No.
  TMsgButton Confirm(TMsgKind Kind, const std::string& Caption, const std::string& Text,
                     TMsgButtons Buttons) override;
  // Qt's own folder dialog, which creates no folder; the result ends in "/".
  std::optional<std::string> SelectFolder(const std::string& Caption,
                                          const std::string& StartFolder) override;
  // The same dialog, which also takes a typed folder that does not exist yet: asked
  // "Do you want to create it?", Yes creates it (with its missing parents), No leaves
  // the dialog open.
  virtual std::optional<std::string> SelectOrCreateFolder(const std::string& Caption,
                                                          const std::string& StartFolder);
  // One existing file; Filter reads "HTML Files|*.html|All Files|*.*".
  std::optional<std::string> SelectFile(const std::string& Title, const std::string& Filter) override;
  // Hands the notification to OnNotify, then serves pending input.
  void Notify(int Code, int State, std::string_view Text) override;
  void ProcessPendingInput() override;

  std::function<void(int Code, int State, std::string_view Text)> OnNotify;
  // Sees the file dialog just before it is shown.
  std::function<void(QFileDialog&)> OnFileDialogShow;
  // Where SelectFile starts; empty: the home folder.
  std::string StartFileFolder;

private:
  std::optional<std::string> RunFolderDialog(const std::string& Caption, const std::string& StartFolder,
                                             bool MayCreate);
  // Asks whether to create the folder, creates it; false when refused or failed.
  bool CreateFolder(const QString& Folder);
};

// A filter of the form "Name|*.a;*.b|Other|*.*" in Qt's form "Name (*.a *.b);;Other (*)".
QString QtFileFilter(const std::string& Filter);
