// Fuzz target: a bundle's marker (the game's name and the list of the files the bundler wrote) as an
// earlier bundle's folder may hold it: any bytes. A new bundle deletes what the list names, so every file
// read must lie inside the folder (relative, no empty, "." or ".." part, one line); a name read must be
// one a game can have; a refusal says why.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vantor/shipping/bundled.h"

namespace {

void checkInsideFolder(const std::string& file, const std::string& text) {
  if (file.empty() || file[0] == '/' || file.find('\n') != std::string::npos) violated("a listed file outside the folder", file);
  for (std::size_t start = 0; start <= file.size();) {
    std::size_t slash = file.find('/', start);
    if (slash == std::string::npos) slash = file.size();
    const std::string part = file.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") violated("a listed file outside the folder: " + file, text);
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string why, problem;
  const std::string name = ParseBundleMarker(text, &why);
  if (name.empty() && why.empty()) violated("a marker refused without a reason", text);
  if (!name.empty() && !ValidGameName(name, &problem)) violated("a name no game can have: " + name, text);
  std::vector<std::string> files;
  why.clear();
  if (!ParseBundleFileList(text, &files, &why)) {
    if (why.empty()) violated("a list refused without a reason", text);
    return 0;
  }
  for (const std::string& file : files) checkInsideFolder(file, text);
  return 0;
}
