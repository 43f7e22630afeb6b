/*
 * Builds the About dialog and hands its addresses to the desktop through a caller-supplied
 * function. The addresses are read from the options INI once, when the dialog is constructed, so
 * the tooltips, the mail caption and the clicks all use the same values. Web links are tested at
 * the click, not at loading, so a refused address still appears in its tooltip.
 */
#include "ufrmAbout.h"

#include <QByteArray>
#include <QLabel>
#include <QToolButton>
#include <QUrl>

#include "uDorviGlobals.h"
#include "uGlobalConfig.h"
#include "ufrmMain.h"
#include "ui_ufrmAbout.h"

namespace {

constexpr const char* AboutSection = "About";

std::string FileUrl(const std::string& Path) {
  return QUrl::fromLocalFile(QString::fromStdString(Path)).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

TAboutAddresses AboutAddresses() {
  const std::string Ini = DorviGlobals().OptionsFileName();
  const std::string ProgramDir = ProgramDirectory();
  TAboutAddresses Addresses;
  Addresses.WebLink1 = TGlobalConfig::ReadIniString(AboutSection, Ini, "WebLink1",
                                                    FileUrl(CompanionPath(ProgramDir, "doc/README.md", InstalledManual)));
  Addresses.WebLink2 = TGlobalConfig::ReadIniString(AboutSection, Ini, "WebLink2",
                                                    FileUrl(CompanionPath(ProgramDir, "data/", InstalledDataFolder) + "utils/dorvi-3-0.xsd"));
  Addresses.SupportMail =
      TGlobalConfig::ReadIniString(AboutSection, Ini, "SupportMail", "dorvi@localhost");
  return Addresses;
}

std::string MailLink(const std::string& Address) {
  const QByteArray Encoded =
      QByteArray::fromStdString(Address).toPercentEncoding(QByteArrayLiteral("@.-_~+"));
  return "mailto:" + Encoded.toStdString();
}

bool IsOpenableWebAddress(const std::string& Address) {
  // A plain path such as "/usr/doc" parses but has no scheme, so it is refused below.
  const QUrl Url(QString::fromStdString(Address), QUrl::StrictMode);
  if (!Url.isValid()) return false;
  const QString Scheme = Url.scheme().toLower();
  return Scheme == QLatin1String("http") || Scheme == QLatin1String("https") ||
         Scheme == QLatin1String("file");
}

TfrmAbout::TfrmAbout(QWidget* Parent, TShellOpen Open)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmAbout>()),
      FOpen(std::move(Open)),
      FAddresses(AboutAddresses()) {
  InitConverterResources();
  ui->setupUi(this);
  QPalette White = palette();
  White.setColor(QPalette::Window, Qt::white);
  setPalette(White);
  setFixedSize(309, 144);
  ui->btnWebLink1->setToolTip(QString::fromStdString(FAddresses.WebLink1));
  ui->btnWebLink2->setToolTip(QString::fromStdString(FAddresses.WebLink2));
  ui->btnMAIL->setText(QStringLiteral("Get support by mail\n") + QString::fromStdString(FAddresses.SupportMail));
  // Which program this is, for a support request: its version, and its full title as a tip.
  ui->lblVersion->setText(QStringLiteral("Version ") + QString::fromStdString(TGlobalConfig::VersionText(true)));
  ui->lblVersion->setToolTip(QString::fromStdString(TGlobalConfig::TitleText(true)));
  connect(ui->btnWebLink1, &QToolButton::clicked, this, &TfrmAbout::btnWebLink1Click);
  connect(ui->btnWebLink2, &QToolButton::clicked, this, &TfrmAbout::btnWebLink2Click);
  connect(ui->btnMAIL, &QToolButton::clicked, this, &TfrmAbout::btnMAILClick);
}

// Defined here because the unique_ptr needs the complete Ui::TfrmAbout to delete it, and the
// header only declares that class.
TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::btnWebLink1Click() {
  // Calling an empty std::function would throw, so without an opener the click does nothing.
  if (FOpen && IsOpenableWebAddress(FAddresses.WebLink1)) FOpen(FAddresses.WebLink1, "");
}

void TfrmAbout::btnWebLink2Click() {
  if (FOpen && IsOpenableWebAddress(FAddresses.WebLink2)) FOpen(FAddresses.WebLink2, "");
}

void TfrmAbout::btnMAILClick() {
  if (FOpen && !FAddresses.SupportMail.empty()) FOpen(MailLink(FAddresses.SupportMail), "");
}

void ShowAboutDialog(QWidget* Parent, TShellOpen Open) {
  TfrmAbout Dialog(Parent, std::move(Open));
  if (Parent) {
    const QRect Frame = Parent->frameGeometry();
    // The constructor's fixed size makes width and height valid before the dialog is shown: 309 by
    // 144 shifts it by 154 and 72 from the parent's centre.
    Dialog.move(Frame.center() - QPoint(Dialog.width() / 2, Dialog.height() / 2));
  }
  Dialog.exec();
}
