#pragma once
// The About dialog: two web pages and a support mail address, each a flat button that
// hands its address to the desktop.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TfrmAbout;
}

// How a file or URL is handed to the desktop (ShellOpen by default).
using TShellOpen = std::function<bool(const std::string& File, const std::string& Parameters)>;

// The three addresses of the About dialog: section "About" of the options INI, keys
// "WebLink1", "WebLink2" and "SupportMail". Defaults: the converter's manual and the
// DORVI.xml (v3) schema beside the program, as file URLs, and our support address.
struct TAboutAddresses {
  std::string WebLink1, WebLink2, SupportMail;
};
TAboutAddresses AboutAddresses();

// The mail link for an address: "mailto:" and the address percent-encoded, so that an
// address cannot add header fields ("?attach=...") to the new mail.
std::string MailLink(const std::string& Address);

// Whether a configured web address may be handed to the desktop: an http, https or file
// URL; anything else (an option-like text, another scheme) is not opened.
bool IsOpenableWebAddress(const std::string& Address);

class TfrmAbout : public QDialog {
  Q_OBJECT

public:
  TfrmAbout(QWidget* Parent, TShellOpen Open);
  ~TfrmAbout() override;

  void btnWebLink1Click();
  void btnWebLink2Click();
  void btnMAILClick();

  std::unique_ptr<Ui::TfrmAbout> ui;

private:
  TShellOpen FOpen;
  TAboutAddresses FAddresses;
};

// Shows the About dialog modally, centred on Parent.
void ShowAboutDialog(QWidget* Parent, TShellOpen Open);
