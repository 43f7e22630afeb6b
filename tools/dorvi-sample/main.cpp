// dorvi-sample: writes a sample V2 dossier; see --help.
#include <cstdio>
#include <exception>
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
    ResolveSampleDefaults(Options);
    TSampleDossier Dossier(Options);
    Dossier.Write();
    std::printf("pages %d, documents %d, volumes %d, attachments %zu, links %zu, files %zu\n", Options.Pages,
                Options.Documents, Options.Volumes, Dossier.Attachments.size(), Dossier.Links.size(),
                Dossier.Files.size());
    std::printf("%s\n", Dossier.IndexDir().c_str());
    return 0;
  } catch (const std::invalid_argument& E) {
    std::fprintf(stderr, "dorvi-sample: %s\n\n%s", E.what(), SampleUsage());
    return 2;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "dorvi-sample: %s\n", E.what());
    return 1;
  }
}
