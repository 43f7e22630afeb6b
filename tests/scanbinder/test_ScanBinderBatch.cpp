// ScanBinder --batch: one process answers many requests with the exit codes the one-shot
// call would give, and binds the same bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "uBinderProtocol.h"
#include "uTestRun.h"
#include "uTestTiff.h"

namespace fs = std::filesystem;

namespace {

const std::string ScanBinder = std::string(DORVI_BIN_DIR) + "/ScanBinder";

// The MD5 digest of Data in hexadecimal, by an independent program.
std::string Md5Hex(const std::string& Data) {
  char Name[] = "/tmp/scanbinder-md5-XXXXXX";
  const int Fd = mkstemp(Name);
  if (Fd < 0) return {};
  close(Fd);
  WriteFile(Name, Data);
  const std::string Out = Capture({"md5sum", Name});
  unlink(Name);
  return Out.substr(0, Out.find(' '));
}

TEST(ScanBinderBatch, AnswersEachRequestAsTheOneShotCallEnds) {
  char Template[] = "/tmp/scanbinder-batch-XXXXXX";
  ASSERT_NE(mkdtemp(Template), nullptr);
  const fs::path Dir = Template;
  TTestImage Page;
  Page.Compression = COMPRESSION_CCITTFAX4;
  ASSERT_TRUE(WriteTestTiff(Dir / "a.tif", {Page}));
  Page.Seed = 2;
  ASSERT_TRUE(WriteTestTiff(Dir / "b.tif", {Page, Page}));
  WriteFile(Dir / "bad.tif", "not an image");
  WriteFile(Dir / "ab.txt", (Dir / "a.tif").string() + "\r\n" + (Dir / "b.tif").string() + "\r\n");
  WriteFile(Dir / "ba.txt", (Dir / "b.tif").string() + "\n" + (Dir / "a.tif").string() + "\n");
  WriteFile(Dir / "bad.txt", (Dir / "a.tif").string() + "\r\n" + (Dir / "bad.tif").string() + "\r\n");

  const std::string D = Dir.string() + "/";
  WriteFile(Dir / "requests.txt", D + "1.pdf\t" + D + "ab.txt\n" +    // bound
                                      D + "2.pdf\t" + D + "bad.txt\n" +  // an image that cannot be read
                                      D + "3.pdf\t" + D + "none.txt\n" + // no list file
                                      D + "4.pdf " + D + "ab.txt\n" +    // not a request
                                      D + "no/5.pdf\t" + D + "ab.txt\n" +  // PDF cannot be written
                                      D + "6.pdf\t" + D + "ba.txt\r\n" + // bound, after failures
                                      D + "7.pdf\t" + D + "ab.txt");     // the last line without end
  ASSERT_EQ(RunWithFiles({ScanBinder, BinderBatchOption}, Dir / "requests.txt", Dir / "answers.txt"), 0);
  // A success tells the page count and the MD5 digest of the file written, a PDF that
  // cannot be written the file and the reason.
  const auto Told = [&](const char* Pdf) { return "0 3 " + Md5Hex(ReadFile(Dir / Pdf)) + "\n"; };
  EXPECT_EQ(ReadFile(Dir / "answers.txt"), std::string(BinderBatchGreeting) + "\n" + Told("1.pdf") +
                                               "-3 Cannot read the page image \"" + D + "bad.tif\"\n-4\n-1\n-2 Cannot write file \"" + D +
                                               "no/5.pdf\": No such file or directory\n" + Told("6.pdf") +
                                               Told("7.pdf"));

  // The same bytes as the one-shot call; nothing left of the failed requests.
  WriteFile(Dir / "empty.txt", "");
  ASSERT_EQ(RunWithFiles({ScanBinder, "-p" + D + "one-shot.pdf", "-c" + D + "ab.txt"}, Dir / "empty.txt",
                         Dir / "out.txt"),
            0);
  EXPECT_EQ(ReadFile(Dir / "1.pdf"), ReadFile(Dir / "one-shot.pdf"));
  EXPECT_EQ(ReadFile(Dir / "7.pdf"), ReadFile(Dir / "one-shot.pdf"));
  EXPECT_NE(ReadFile(Dir / "6.pdf"), ReadFile(Dir / "1.pdf"));
  for (const char* Missing : {"2.pdf", "3.pdf", "4.pdf", "no"}) EXPECT_FALSE(fs::exists(Dir / Missing)) << Missing;
  fs::remove_all(Dir);
}

}  // namespace
