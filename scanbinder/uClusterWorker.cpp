#include "uClusterWorker.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "uBinderProtocol.h"

namespace {

// A positive number of at most four digits, the whole text.
int SmallNumber(std::string_view Text) {
  if (Text.empty() || Text.size() > 4) return -1;
  int Value = 0;
  for (const char C : Text) {
    if (C < '0' || C > '9') return -1;
    Value = Value * 10 + (C - '0');
  }
  return Value;
}

// libtiff's own messages would go to standard error at every call; the probe gives one
// reason of its own.
void Quiet(const char*, const char*, va_list) {}

}  // namespace

bool TakeClusterArguments(int& argc, char** argv, TClusterArguments& Arguments) {
  const std::string_view CoresOption = BinderCoresOption;
  int First = 1;
  while (First < argc) {
    const std::string_view Arg = argv[First];
    if (Arg.rfind(CoresOption, 0) == 0) {
      Arguments.Cores = SmallNumber(Arg.substr(CoresOption.size()));
      if (Arguments.Cores < 1) return false;
    } else if (Arg == BinderTellNodeOption) {
      Arguments.TellNode = true;
    } else {
      break;
    }
    ++First;
  }
  // The program name stays first; the rest moves up behind it.
  const int Taken = First - 1;
  for (int I = 1; I + Taken < argc; ++I) argv[I] = argv[I + Taken];
  argc -= Taken;
  argv[argc] = nullptr;
  return true;
}

std::string WorkerNodeName() {
  if (const char* Node = std::getenv("SLURMD_NODENAME"); Node && *Node) return Node;
  char Host[256] = {};
  if (gethostname(Host, sizeof Host - 1) != 0) return "unknown";
  return Host;
}

std::string WorkerNodeLine() {
  std::string Line = BinderNodeLinePrefix + WorkerNodeName();
  for (char& C : Line)
    if (C == '\n' || C == '\r' || C == '\t') C = ' ';
  return Line;
}

int RunClusterProbe(const std::string& Image, const std::string& Folder) {
  TIFFSetErrorHandler(Quiet);
  TIFFSetWarningHandler(Quiet);
  TIFF* Tiff = TIFFOpen(Image.c_str(), "r");
  if (!Tiff) {
    const int Error = errno;
    std::printf("cannot read the page image \"%s\" on %s%s%s\n", Image.c_str(), WorkerNodeName().c_str(),
                Error ? ": " : "", Error ? std::strerror(Error) : "");
    return 1;
  }
  TIFFClose(Tiff);
  // A name of this process alone, removed at once.
  const std::string Probe = Folder + "/.dorvi-probe-" + std::to_string(getpid()) + "-" + WorkerNodeName();
  const int Fd = open(Probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (Fd < 0) {
    const int Error = errno;
    std::printf("cannot write into the folder \"%s\" on %s: %s\n", Folder.c_str(), WorkerNodeName().c_str(),
                std::strerror(Error));
    return 1;
  }
  close(Fd);
  unlink(Probe.c_str());
  std::printf("%s%s\n", BinderProbeAnswer, WorkerNodeName().c_str());
  return 0;
}
