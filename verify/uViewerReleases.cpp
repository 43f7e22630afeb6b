// Made by tools/viewer-releases.sh from the history of data/ up to 3dfadc4; run it
// again after the viewer files changed, never edit by hand.
#include "uViewerReleases.h"

// Maps viewer files to the releases they came from, one row per file and digest. A path recurs
// with different digests, "index.html" four times, so a row is identified by path and digest
// together. A release need not have a row for each file: 7595da9 has only the script. The fields
// are plain character pointers, so compare their text, not the pointers. The header's extern
// declaration must stay included, since a const object at namespace scope is otherwise private to
// its source file. The vector is filled during program start-up, so static initialisers elsewhere
// must not rely on it.
const std::vector<TViewerReleaseFile> ViewerReleaseFiles = {
    {"3.0.4 of 2026-12-14 (baa44d9)", "index.html", "f513ed6e25f614810ae1fb90c5da219ed3068d57b3c3e1e606d0169f6783bbc4"},
    {"3.0.4 of 2026-12-14 (7e3c4d7)", "utils/dorvi-3-0.xsd", "d596123586a439a435998817ecf58a0ea28d724f5b5b5e85aa63e0bf48c17db6"},
    {"3.0.4 of 2026-12-14 (7c4e49e)", "index.html", "b8eb9b82462e02848be224a5d3d953f7015aff53d887e726bbf96099aa6acfe0"},
    {"3.0.4 of 2026-12-14 (7c4e49e)", "utils/dorvi-3-0.xsl", "a724969ef39237e3b31fc5ab6c275e6b2819e1a58c7e3470a9ff5f0f8da8259a"},
    {"3.0.4 of 2026-12-14 (7c4e49e)", "utils/dorvi-viewer.css", "e623d46b323b74fa7f06dad598543d761e29c0cb935929e584a03e9f09ae9d9e"},
    {"3.0.4 of 2026-12-14 (7c4e49e)", "utils/dorvi-viewer.js", "7f5a466c065a52eaf3cb4721bc85ffb3f53847abac7080f421ef2f19430caf3c"},
    {"3.0.4 of 2026-12-14 (7595da9)", "utils/dorvi-viewer.js", "b7e294db112ccf87385761648d9b787770d84cc642239d950871c1147ac01471"},
    {"3.0.4 of 2026-12-14 (03d86c4)", "index.html", "c2d8e34a0731fc627d76cc63d6a7804d9413d060babfe318551f910cf64a1f12"},
    {"3.0.4 of 2026-12-14 (03d86c4)", "utils/dorvi-viewer.css", "4a5ff713ac804eda3a6cc9ff1723accdc5074e9825608f9da7d7a2cb6e51d53a"},
    {"3.0.4 of 2026-12-14 (03d86c4)", "utils/dorvi-viewer.js", "21e86abfc32240a0876045cba2370616ac0ea4392f7591bc31413b93183d2fb2"},
    {"3.0.4 of 2026-12-14 (43e0289)", "index.html", "ce8f8b70cfa50d742b25af69a0506048a65fe421fae0ea58692746da902322ae"},
    {"3.0.4 of 2026-12-14 (43e0289)", "utils/dorvi-viewer.css", "4a045810ecec5e1d483a954c6f96be705cd9cb6e9b7f780608f29f0b41064fd7"},
    {"3.0.4 of 2026-12-14 (43e0289)", "utils/dorvi-viewer.js", "20b618807b2a59f5ebba188d8be93321f4af4c75d229d6f62ad1bfd8386e33c6"},
    {"3.0.4 of 2026-12-14 (b1af253)", "utils/dorvi-viewer.js", "acb9479169eca6c1703e05b0e66bd0896693882784ce590db08b101343474627"},
    {"3.0.4 of 2026-12-14 (972387a)", "utils/dorvi-viewer.css", "d43284bc1680f86eed4d89782dc812db3789a35ab607f1937f3448eda0f27515"},
    {"3.0.4 of 2026-12-14 (972387a)", "utils/dorvi-viewer.js", "f14364a898b7ba7e1bde8a0a277e87f9af30c4105c296af9002b251227d8ac0e"},
    {"3.0.4 of 2026-12-14 (9f97501)", "utils/dorvi-viewer.js", "6b651d2b58fdb6c8cdbd8d6d3be215bf0a1ccfc14e46699137435ebbb1e07efb"},
    {"3.0.4 of 2026-12-14 (e7a503e)", "utils/dorvi-viewer.css", "84a46e5d688dd571dc9f5367bdf7a11b6ff2f87aab93d44dd0e57e98f1a14a66"},
    {"3.0.4 of 2026-12-14 (e7a503e)", "utils/dorvi-viewer.js", "02bb8bc7b4e4ec166b899dd2ada63c9aca97ddc77d49f1a7b4a89a6ad6885e2f"},
};
