#include "uTextRecognition.h"

#include <dlfcn.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cstdlib>

volatile std::sig_atomic_t RecognitionStopRequested = 0;

namespace {

// The module lies beside the running program.
std::string ModulePath() {
  char Buffer[PATH_MAX];
  const ssize_t Size = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
  if (Size <= 0) return TextEngineModuleName;
  std::string Path(Buffer, size_t(Size));
  return Path.substr(0, Path.rfind('/') + 1) + TextEngineModuleName;
}

// The module's symbol; nullptr with the reason in Error. The module stays loaded until
// the process ends.
void* ModuleSymbol(const char* Name, std::string& Error) {
  // The engine parallelises its inner loops with OpenMP, partly with thread counts of its
  // own that no call can lower. Every worker already binds a document of its own, so
  // nested threads only cost (twice the processor time, a third of it in the system):
  // one thread per engine, through the limit the OpenMP runtime reads when it is loaded,
  // which happens with the module.
  static void* Module = (setenv("OMP_THREAD_LIMIT", "1", 1), dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!Module) {
    const char* Reason = dlerror();
    Error = "text recognition is not available: " + std::string(Reason ? Reason : ModulePath());
    return nullptr;
  }
  void* Symbol = dlsym(Module, Name);
  if (!Symbol) Error = "text recognition is not available: " + std::string(Name) + " missing";
  return Symbol;
}

}  // namespace

std::unique_ptr<TTextEngine> StartTextEngine(const std::string& Languages, std::string& Error) {
  auto Create = reinterpret_cast<TCreateTextEngine>(ModuleSymbol(CreateTextEngineSymbol, Error));
  if (!Create) return nullptr;
  return std::unique_ptr<TTextEngine>(Create(Languages, &RecognitionStopRequested, Error));
}

bool InstalledTextLanguages(std::vector<std::string>& Languages, std::string& Error) {
  auto List = reinterpret_cast<TListTextLanguages>(ModuleSymbol(ListTextLanguagesSymbol, Error));
  return List && List(Languages, Error);
}

bool LooksBlank(const TPageRaster& Raster) {
  // Fewer dark pixels than a short word at the smallest print (one in 20 000 of the page:
  // about 400 on an A4 page at 300 dpi) hold no text worth recognising.
  const uint64_t Limit = uint64_t(Raster.Width) * Raster.Height / 20000;
  uint64_t Dark = 0;
  for (uint32_t Y = 0; Y < Raster.Height; ++Y) {
    const unsigned char* Row = Raster.Data.data() + Raster.Stride * Y;
    if (Raster.Bits == 1) {
      const size_t Full = Raster.Width / 8;
      for (size_t I = 0; I < Full; ++I) Dark += uint64_t(std::popcount(unsigned(Row[I])));
      if (Raster.Width % 8)
        Dark += uint64_t(std::popcount(unsigned(Row[Full] & uint8_t(0xFF << (8 - Raster.Width % 8)))));
    } else {
      for (uint32_t X = 0; X < Raster.Width; ++X) Dark += Row[X] < 128;
    }
    if (Dark > Limit) return false;
  }
  return true;
}
