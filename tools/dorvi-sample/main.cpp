// dorvi-sample: writes a sample V2 dossier; see --help.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "uSampleDossier.h"
#include "uSampleOptions.h"

int main(int argc, char** argv) {
  try {
    bool Help = false;
    TSampleOptions Options = ParseSampleOptions(std::vector<std::string>(argv + 1, argv + argc), Help);
    if (Help) {
      std::fputs(SampleUsage(), stdout);
      return 0;
    }
    if (Options.ShowVersion) {
      std::printf("dorvi-sample %s\n", DORVI_SAMPLE_VERSION);
      return 0;
    }
    ResolveSampleDefaults(Options);
    // Files of an earlier dossier beside the new one would make a dossier that no
    // options describe.
    std::error_code Ec;
    if (!Options.Force && std::filesystem::is_directory(Options.OutDir, Ec) &&
        !std::filesystem::is_empty(Options.OutDir, Ec))
      throw std::invalid_argument("OUTDIR '" + Options.OutDir + "' is not empty (--force writes into it)");
    TSampleDossier Dossier(Options);
    Dossier.Write();
    std::printf("pages %d, documents %d, volumes %d, attachments %zu, links %zu, files %zu\n", Options.Pages,
                Options.Documents, Options.Volumes, Dossier.Attachments.size(), Dossier.Links.size(),
                Dossier.Files.size());
    std::printf("%s\n", Dossier.IndexDir().c_str());
    // Callers read the index folder from the last line: one that did not arrive is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
      throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 0;
  } catch (const std::invalid_argument& E) {
    std::fprintf(stderr, "dorvi-sample: %s\nTry 'dorvi-sample --help'.\n", E.what());
    return 2;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "dorvi-sample: %s\n", E.what());
    return 1;
  }
}
