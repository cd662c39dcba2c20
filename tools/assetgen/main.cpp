// holloway-assetgen: draws the game's sprites and synthesises its sounds into a folder.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "files.h"
#include "sounds.h"
#include "sprites.h"

namespace {

using namespace assetgen;

// name is relative to the output folder; write receives the full path and throws on failure.
struct Asset {
  const char* name;
  std::function<void(const std::string& path)> write;
};

// Every file the generator writes. The build reads the names from these rows (one `    {"name.ext",` per
// row), so a row added here is also a build output.
const Asset kAssets[] = {
    {"mira.png", [](const std::string& p) { DrawMira().WritePng(p); }},
    {"lantern_unlit.png", [](const std::string& p) { DrawLanternPost(false).WritePng(p); }},
    {"lantern_lit.png", [](const std::string& p) { DrawLanternPost(true).WritePng(p); }},
    {"glow.png", [](const std::string& p) { DrawGlow().WritePng(p); }},
    {"tree.png", [](const std::string& p) { DrawTree().WritePng(p); }},
    {"rock.png", [](const std::string& p) { DrawRock().WritePng(p); }},
    {"ground.png", [](const std::string& p) { DrawGround().WritePng(p); }},
    {"title.png", [](const std::string& p) { DrawTitle().WritePng(p); }},
    {"light.wav", [](const std::string& p) { WriteWav16(p, MakeLightChime()); }},
    {"step.wav", [](const std::string& p) { WriteWav16(p, MakeStep()); }},
    {"click.wav", [](const std::string& p) { WriteWav16(p, MakeClick()); }},
    {"wrong.wav", [](const std::string& p) { WriteWav16(p, MakeWrongBuzz()); }},
    {"music.ogg", [](const std::string& p) { WriteOggVorbis(p, MakeMusic(), 0.4); }},
    {"finish.ogg", [](const std::string& p) { WriteOggVorbis(p, MakeFinishFanfare(), 0.5); }},
};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: holloway-assetgen FOLDER\n"
               "Draws the game's sprites (PNG) and synthesises its sounds (WAV, Ogg Vorbis) into FOLDER,\n"
               "creating it if needed. The same program always writes the same images and sounds.\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Help goes to stdout with status 0; misuse goes to stderr with status 2.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    Usage(stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '\0') {
    Usage(stderr);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path folder = argv[1];
  std::error_code ec;
  // The error_code overload reports failure instead of throwing, and a folder that already exists
  // is not an error.
  fs::create_directories(folder, ec);
  // is_directory also catches a path that already exists but is not a folder.
  if (ec || !fs::is_directory(folder)) {
    std::fprintf(stderr, "holloway-assetgen: %s\n",
                 WriteError(folder.string(), ec ? ec.message() : "not a folder").c_str());
    return 1;
  }
  // Files are written in table order; the first failure stops the run with status 1, and files
  // already written remain.
  for (const Asset& asset : kAssets) {
    try {
      asset.write((folder / asset.name).string());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "holloway-assetgen: %s\n", e.what());
      return 1;
    }
  }
  // std::size counts the table rows, so this number matches the assets written.
  std::printf("holloway-assetgen: wrote %zu files into %s\n", std::size(kAssets), folder.string().c_str());
  return 0;
}
