// The small rules of the window: the FilesInFolder argument, the logo's hidden gesture,
// the shortened progress path, and the addresses the About dialog hands on.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "uCmdLineSwitch.h"
#include "uTestProgram.h"
#include "uUiTestSupport.h"
#include "ufrmAbout.h"

// The function only finds and parses the value and leaves limits to the converter, so 900, 0 and
// -3 come back unchanged. A missing, unreadable or overflowing value gives 500.
TEST(Arguments, FilesInFolder) {
  struct TCase {
    std::vector<std::string> Args;
    int Expected;
  };
  // The option needs exactly one dash or slash, and its value must be a whole number with nothing
  // behind it. 99999999999 does not fit a 32-bit int and counts as unreadable.
  const TCase Cases[] = {
      {{}, 500},
      {{"/filesinfolder", "200"}, 200},
      {{"-FilesInFolder", "900"}, 900},  // the converter then takes 500
      {{"-FilesInFolder"}, 500},         // the option as last argument
      {{"-FILESINFOLDER", "7", "-FilesInFolder", "9"}, 7},  // the first one counts
      {{"--FilesInFolder", "200"}, 500},  // two dashes: another option
      {{"FilesInFolder", "200"}, 500},
      {{"-FilesInFolder", "12x"}, 500},
      {{"-FilesInFolder", ""}, 500},
      {{"-FilesInFolder", "+30"}, 30},
      {{"-FilesInFolder", "+-30"}, 500},
      {{"-FilesInFolder", "-3"}, -3},  // the converter then takes 500
      {{"-FilesInFolder", "99999999999"}, 500},
      {{"/source", "-FilesInFolder", "0"}, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Args));
    EXPECT_EQ(FilesInFolderArgument(Case.Args), Case.Expected);
  }
}

// The usage text comes without a display: the window's platform is not even opened.
TEST(Arguments, HelpPrintsTheUsageWithoutADisplay) {
  TTestHome Home;  // its environment names no display
  for (const char* Word : {"--help", "-h"}) {
    SCOPED_TRACE(Word);
    const TRunResult Run = RunProgram({ProgramPath("DorviConverter"), Word}, Home);
    EXPECT_EQ(Run.ExitStatus, 0) << Run.Err;
    // rfind with start position 0 can only match at the beginning, so this tests for a prefix
    // without searching the whole output.
    EXPECT_EQ(Run.Out.rfind("Usage: DorviConverter [-FilesInFolder N]\n", 0), 0u) << Run.Out;
    EXPECT_NE(Run.Out.find("any other value, or\n                     none, gives 500"), std::string::npos) << Run.Out;
    EXPECT_EQ(Run.Err, "");
  }
  // The option itself and its value must not be mistaken for a request for help.
  EXPECT_FALSE(HelpRequested({"-FilesInFolder", "20"}));
}

TEST(Arguments, LogoHotSpot) {
  const auto Both = Qt::ShiftModifier | Qt::ControlModifier;
  struct TCase {
    QPoint At;
    Qt::MouseButton Button;
    Qt::KeyboardModifiers Modifiers;
    bool Plays;
  };
  // The active area is a square from 72 to 80 across and 55 to 63 down, edges included: (80, 63)
  // works, while x = 71 and y = 64 are just outside. Shift and Ctrl must both be held, and a
  // further key such as Alt does no harm.
  const TCase Cases[] = {
      {{76, 59}, Qt::RightButton, Both, true},
      {{72, 55}, Qt::RightButton, Both, true},
      {{80, 63}, Qt::RightButton, Both, true},
      {{71, 59}, Qt::RightButton, Both, false},
      {{76, 64}, Qt::RightButton, Both, false},
      {{76, 59}, Qt::LeftButton, Both, false},
      {{76, 59}, Qt::RightButton, Qt::ShiftModifier, false},
      {{76, 59}, Qt::RightButton, Qt::ControlModifier, false},
      {{76, 59}, Qt::RightButton, Both | Qt::AltModifier, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.At.x() << "," << Case.At.y() << " " << Case.Button);
    EXPECT_EQ(LogoHotSpot(Case.At, Case.Button, Case.Modifiers), Case.Plays);
  }
}

TEST(Arguments, ShortenPathDropsMiddleDirectoriesFirst) {
  // Widths are measured with the same font metrics that the function receives, because fixed pixel
  // numbers would depend on the fonts of the machine.
  const QFontMetrics Metrics{QFont()};
  const QString Path = QStringLiteral("/home/user/dossiers/DS000007_001/PAGES/00/00/01/00000123.TIF");
  // A path that fits exactly is not shortened.
  EXPECT_EQ(ShortenPath(Path, Metrics, Metrics.horizontalAdvance(Path)), Path);

  // The first directory and the file name stay, and of the rest as many directories next to the
  // file as the width allows, here just 01.
  const QString Wanted = QStringLiteral("/home/.../01/00000123.TIF");
  const QString Short = ShortenPath(Path, Metrics, Metrics.horizontalAdvance(Wanted));
  EXPECT_EQ(Short, Wanted);

  // Narrower still: the first directory goes, then the file name is cut.
  EXPECT_EQ(ShortenPath(Path, Metrics, Metrics.horizontalAdvance(QStringLiteral(".../00000123.TIF"))),
            QStringLiteral(".../00000123.TIF"));
  // Even the file name is too wide now. Where it is cut depends on the font, so only the start and
  // the resulting width are checked.
  const QString Tiny = ShortenPath(Path, Metrics, Metrics.horizontalAdvance(QStringLiteral(".../0000")));
  EXPECT_TRUE(Tiny.startsWith(QStringLiteral(".../"))) << Tiny.toStdString();
  EXPECT_LE(Metrics.horizontalAdvance(Tiny), Metrics.horizontalAdvance(QStringLiteral(".../0000")));
}

TEST(Arguments, MailLinkCannotAddHeaderFields) {
  EXPECT_EQ(MailLink("support@example.org"), "mailto:support@example.org");
  // In a mailto address "?" begins the header fields and "&" separates them. Encoded as %3F and
  // %26 they stay part of the recipient, so the text cannot add an attachment or a copy address,
  // while "@" stays readable.
  EXPECT_EQ(MailLink("a@b.org?attach=/etc/passwd"), "mailto:a@b.org%3Fattach%3D%2Fetc%2Fpasswd");
  EXPECT_EQ(MailLink("x@y.org&cc=z@w.org"), "mailto:x@y.org%26cc%3Dz@w.org");
}

TEST(Arguments, OnlyWebAndFileAddressesAreOpened) {
  EXPECT_TRUE(IsOpenableWebAddress("https://example.org/dorvi"));
  EXPECT_TRUE(IsOpenableWebAddress("http://localhost:8080/"));
  EXPECT_TRUE(IsOpenableWebAddress("file:///usr/share/doc/README"));
  // The address needs an accepted scheme at its start. A bare option or path has none, so neither
  // can reach the program that opens addresses.
  EXPECT_FALSE(IsOpenableWebAddress("--help"));
  EXPECT_FALSE(IsOpenableWebAddress("/usr/bin/xterm"));
  EXPECT_FALSE(IsOpenableWebAddress("javascript:alert(1)"));
  EXPECT_FALSE(IsOpenableWebAddress(""));
}
