// holloway --bundle=OUT: a copy of the game that runs on a desktop with nothing installed.
#include "vantor/shipping/bundle.h"

#include <fnmatch.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/shipping/bundled.h"
#include "vantor/shipping/elf_file.h"
#include "vantor/os.h"
#include "vantor/platform/platform.h"

namespace fs = std::filesystem;

namespace {

Flag<std::string> flag_bundle{"bundle", "",
                              "Make a copy of the game that runs on any Linux desktop in this folder (and FOLDER.tar.gz), and end",
                              FlagPath::kFolder};
Flag<std::string> flag_name{"name", "",
                            "The game's name: its program's name in a bundle and its folders for what it writes (default: the game folder's name)"};

// The folder the host was started in, before --game entered the game's (a relative OUT is taken from it).
std::string launch_folder;
void RememberLaunchFolder(int*, char***) {
  std::error_code error;
  fs::path path = fs::current_path(error);
  if (!error) launch_folder = path.string();
}
StartupHook launch_folder_hook(RememberLaunchFolder, -55);

// A failure of the bundle, with what went wrong in the developer's terms. It unwinds to MakeBundleIfAsked,
// which reports it; nothing of it reaches the rest of the host.
struct BundleError {
  std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw BundleError{text}; }

// Runs a program (found through PATH, without a shell) and collects what it writes on both streams.
int RunProgram(const std::vector<std::string>& args, std::string* output) {
  std::string error;
  int status = platform::RunProgram(args, output, &error);
  if (status < 0) Fail("cannot run " + args[0] + ": " + error);
  return status;
}

// Where the loader finds each library that the program loads: `ldd` (the loader's own resolution).
std::map<std::string, std::string> ResolvedLibraries(const std::string& program) {
  std::string output;
  if (RunProgram({"ldd", program}, &output) != 0) Fail("ldd " + program + " failed: " + output);
  std::map<std::string, std::string> libraries;
  for (const auto& [name, path] : ParseLddOutput(output)) libraries[name] = path;
  return libraries;
}

ElfInfo ReadElf(const std::string& path) {
  ElfInfo info;
  std::string error;
  if (!ReadElfInfo(path, &info, &error)) Fail(path + ": " + error);
  return info;
}

// The Debian package that installed a library file: tries the path as the loader gave it, its real file,
// and each with and without the /usr prefix (the file lists name either side of the merged /usr).
std::string FindPackage(const std::string& path) {
  std::vector<std::string> candidates = {path};
  std::error_code ignored;
  fs::path real = fs::canonical(path, ignored);
  if (!real.empty()) candidates.push_back(real.string());
  for (std::size_t i = 0, n = candidates.size(); i < n; ++i) {
    const std::string& candidate = candidates[i];
    candidates.push_back(candidate.compare(0, 5, "/usr/") == 0 ? candidate.substr(4) : "/usr" + candidate);
  }
  for (const std::string& candidate : candidates) {
    std::string output;
    if (RunProgram({"dpkg", "-S", candidate}, &output) != 0) continue;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      std::string package = PackageOfDpkgLine(line);
      if (!package.empty()) return package;
    }
  }
  return std::string();
}

std::string PackageOfFile(const std::string& path) {
  std::string package = FindPackage(path);
  if (package.empty())
    Fail("cannot tell which Debian package installed " + path + " (dpkg -S finds none), so its license cannot be shipped");
  return package;
}

// The bundle being made: where it goes, what it carries, and every file written into its stage folder
// (the list its marker keeps, so that a later bundle replaces these and nothing else).
struct Bundle {
  std::string name;
  fs::path game, out, archive;
  fs::path scratch;  // beside OUT: the new folder and archive while they are made, then the earlier bundle
  fs::path stage;    // scratch/NAME-OF-OUT: the new folder
  std::vector<std::pair<std::string, std::string>> libraries;  // name, path on this machine
  std::set<std::string> system_libraries;                      // needed, from the player's system
  std::string glibc, glibcxx;  // the newest versions of glibc and libstdc++ that they need ("" for none)
  std::string glibc_file;      // a bundled file that needs that glibc
  std::vector<std::string> written;  // relative to the stage folder
  std::vector<std::string> earlier;  // what the earlier bundle in OUT wrote (empty: OUT is new or empty)
};

void Record(Bundle* bundle, const std::string& relative) {
  if (relative.find('\n') != std::string::npos)
    Fail("the file name '" + relative + "' holds a line break, which a bundle's list of files cannot hold; rename it");
  bundle->written.push_back(relative);
}

void CopyInto(Bundle* bundle, const fs::path& from, const std::string& relative, fs::perms mode) {
  const fs::path to = bundle->stage / relative;
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, error))
    Fail("cannot copy " + from.string() + " to " + to.string() + ": " + error.message());
  fs::permissions(to, mode, error);
  Record(bundle, relative);
}

// Copies a game folder's files into the stage's `to` (not hidden ones; with `skip_build`, not what a
// repository's vantor/ holds for building the host beside the framework's scripts).
void CopyGameFolder(Bundle* bundle, const fs::path& from, const std::string& to, bool skip_build) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path relative = fs::relative(it->path(), from);
    if (it->path().filename().string()[0] == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || (skip_build && IsBuildFile(it->path().string()))) continue;
    CopyInto(bundle, it->path(), (fs::path(to) / relative).string(), fs::perms(0644));
  }
  if (error) Fail("cannot read " + from.string() + ": " + error.message());
}

void WriteText(Bundle* bundle, const std::string& relative, const std::string& text) {
  const fs::path path = bundle->stage / relative;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  if (!out) Fail("cannot write " + path.string() + ": " + std::strerror(errno));
  Record(bundle, relative);
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  std::string a = inner.string(), b = outer.string();
  return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && (b == "/" || a[b.size()] == '/'));
}

// The license texts of holloway's own parts (the VM and luabind, linked into the executable): beside a
// build's executable, or in the installed share/holloway/.
fs::path OwnLicenseFolder(const fs::path& exe_folder) {
  for (const fs::path& folder : {exe_folder / "licenses", exe_folder.parent_path() / "share/holloway/licenses"}) {
    if (fs::is_directory(folder) && !fs::is_empty(folder)) return folder;
  }
  Fail("the license texts of holloway's own parts are missing (looked in " + (exe_folder / "licenses").string() +
       " and " + (exe_folder.parent_path() / "share/holloway/licenses").string() + ")");
}

// Every library that the programs load and a desktop may lack, from their needed libraries down: a
// desktop library is left to the player's system, and so is whatever only it needs. `programs`: the host first.
void FindLibraries(const std::vector<std::string>& programs, Bundle* bundle) {
  std::map<std::string, std::string> resolved;
  std::vector<std::string> pending;
  std::set<std::string> versions;
  std::map<std::string, std::string> needed_by;  // version -> the first file that needs it
  auto add_needs = [&](const ElfInfo& info, const std::string& file) {
    pending.insert(pending.end(), info.needed.begin(), info.needed.end());
    for (const auto& [library, needs] : info.version_needs) {
      versions.insert(needs.begin(), needs.end());
      for (const std::string& version : needs) needed_by.emplace(version, file);
    }
  };
  for (const std::string& program : programs) {
    for (const auto& [name, path] : ResolvedLibraries(program)) resolved.emplace(name, path);
    // (named as in the bundle: the host after the game)
    add_needs(ReadElf(program), program == programs.front() ? bundle->name : fs::path(program).filename().string());
  }
  std::set<std::string> seen;
  while (!pending.empty()) {
    std::string name = pending.back();
    pending.pop_back();
    if (!seen.insert(name).second) continue;
    if (IsDesktopLibrary(name)) {
      bundle->system_libraries.insert(name);
      continue;
    }
    auto found = resolved.find(name);
    if (found == resolved.end() || found->second.empty())
      Fail("the loader does not find " + name + " (ldd says \"not found\"); install it first");
    bundle->libraries.emplace_back(name, found->second);
    add_needs(ReadElf(found->second), name);
  }
  bundle->glibc = HighestVersion(versions, "GLIBC_");
  bundle->glibcxx = HighestVersion(versions, "GLIBCXX_");
  bundle->glibc_file = needed_by[bundle->glibc];
  bundle->glibc.erase(0, std::min<std::size_t>(6, bundle->glibc.size()));
  bundle->glibcxx.erase(0, std::min<std::size_t>(8, bundle->glibcxx.size()));
}

// Checks the finished copy: the loader takes every bundled library from its lib/, nothing is missing.
void CheckBundledPrograms(const Bundle& bundle, const std::vector<std::string>& programs) {
  const std::string lib = (bundle.stage / "lib").string() + "/";
  for (const std::string& program : programs) {
    for (const auto& [name, path] : ResolvedLibraries(program)) {
      if (path.empty()) Fail(program + ": the loader does not find " + name);
      bool bundled = false;
      for (const auto& library : bundle.libraries) bundled = bundled || library.first == name;
      if (bundled && path.compare(0, lib.size(), lib) != 0)
        Fail(program + " takes " + name + " from " + path + ", not from its lib/ (it was linked without the library path $ORIGIN/lib)");
    }
  }
}

std::string ReadmeText(const Bundle& bundle) {
  std::string system;
  for (const std::string& name : bundle.system_libraries) system += "  " + name + "\n";
  const std::string& n = bundle.name;
  return n + "\n\n"
         "Start the game with ./" + n + " (from any folder; flags go on its command line, such as\n"
         "./" + n + " --fullscreen). It needs a 64-bit Linux desktop with glibc " + bundle.glibc + " or newer" +
         (bundle.glibcxx.empty() ? std::string() : ", libstdc++ with GLIBCXX_" + bundle.glibcxx) +
         ",\nan OpenGL driver, X11 or Wayland, and ALSA or PulseAudio for sound. From the system it takes:\n" + system + "\n"
         "It writes nothing into this folder: pictures go to $XDG_DATA_HOME/" + n + " (~/.local/share/" + n + "),\n"
         "crash reports to $XDG_STATE_HOME/" + n + "/crashes (~/.local/state/" + n + "/crashes), and temporary\n"
         "crash files to $XDG_CACHE_HOME/" + n + " (~/.cache/" + n + ").\n\n"
         "lib/ holds the libraries the game brings along; licenses/ their license texts and those of\n"
         "the game's host.\n";
}


std::string Megabytes(std::uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::uintmax_t FolderSize(const fs::path& folder) {
  std::uintmax_t size = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file(error)) size += it->file_size(error);
  }
  return size;
}

// The text of an earlier bundle's marker (a small file; anything larger is not one).
std::string ReadMarker(const fs::path& marker) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(marker, error)) || fs::file_size(marker, error) > (1u << 20) || error)
    Fail(marker.string() + " is no marker that holloway --bundle wrote; remove the folder yourself or choose another");
  std::ifstream in(marker, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) Fail("cannot read " + marker.string());
  return text.str();
}

// OUT may be new, an empty folder, or an earlier bundle of this game holding only the files its marker
// lists (which the new bundle replaces). Anything else is refused, with what is in the way named.
void CheckEarlierBundle(Bundle* bundle) {
  const fs::path& out = bundle->out;
  bundle->archive = out.string() + ".tar.gz";
  std::error_code error;
  const bool archive_exists = fs::exists(fs::symlink_status(bundle->archive, error));
  const fs::file_status status = fs::symlink_status(out, error);
  if (!fs::exists(status)) {
    if (archive_exists) Fail(bundle->archive.string() + " exists and is not this bundle's archive");
    return;
  }
  const fs::path marker = out / kBundleMarker;
  if (!fs::is_directory(status) || (!fs::exists(fs::symlink_status(marker, error)) && !fs::is_empty(out, error)))
    Fail(out.string() + " exists and is not a bundle; choose another folder");
  if (!fs::exists(fs::symlink_status(marker, error))) {
    if (archive_exists) Fail(bundle->archive.string() + " exists and is not this bundle's archive");
    return;  // an empty folder
  }
  const std::string text = ReadMarker(marker);
  std::string why;
  std::vector<std::string> files;
  const std::string name = ParseBundleMarker(text, &why);
  const std::string damaged = out.string() + " holds a damaged bundle (its " + kBundleMarker + " ";
  if (name.empty()) Fail(damaged + why + "); remove it yourself or choose another folder");
  if (name != bundle->name) {
    Fail(out.string() + " holds the bundle of another game, '" + name + "'; choose another folder (or remove it " +
         "yourself, if it is an earlier bundle of " + bundle->name + " under another name)");
  }
  if (!ParseBundleFileList(text, &files, &why)) Fail(damaged + why + "); remove it yourself or choose another folder");
  if (files.empty()) {
    Fail(out.string() + " is a bundle made by an earlier holloway, which kept no list of the files it wrote, so " +
         "they cannot be told from files a player or the game put there; look through it, remove it yourself, and " +
         "bundle again (or choose another folder)");
  }
  const std::vector<std::string> foreign = ForeignFiles(out.string(), files);
  if (!foreign.empty()) {
    std::string named;
    for (std::size_t i = 0; i < foreign.size() && i < 10; ++i) named += (i ? ", " : "") + foreign[i];
    if (foreign.size() > 10) named += " and " + std::to_string(foreign.size() - 10) + " more";
    Fail(out.string() + " holds what no bundle of " + bundle->name + " wrote: " + named +
         "; move it out of the folder (a bundled game should write under the player's folders) or choose another folder");
  }
  bundle->earlier = files;
}

// The programs and libraries without symbol tables and debug information (most of a build's host). The
// programs keep their dynamic symbols, which name functions in a crash report, and their build ID, by
// which the build that made them resolves the rest.
void Strip(const Bundle& bundle) {
  std::vector<std::string> args = {"strip", "--strip-unneeded", (bundle.stage / bundle.name).string(),
                                   (bundle.stage / "reporter").string()};
  for (const auto& library : bundle.libraries) args.push_back((bundle.stage / "lib" / library.first).string());
  std::string output;
  try {
    if (RunProgram(args, &output) != 0) Fail("strip failed on the programs and libraries: " + output);
  } catch (const BundleError& error) {
    Fail(error.text + " (strip comes with the package binutils)");
  }
}

// A package's license text into licenses/PACKAGE.txt, once.
void AddPackageLicense(Bundle* bundle, const std::string& package, std::set<std::string>* licensed) {
  if (!licensed->insert(package).second) return;
  const fs::path copyright = fs::path("/usr/share/doc") / package / "copyright";
  if (!fs::is_regular_file(copyright)) Fail("the license text of " + package + " is missing (" + copyright.string() + ")");
  CopyInto(bundle, copyright, "licenses/" + package + ".txt", fs::perms(0644));
}

bool SameContent(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  std::istreambuf_iterator<char> end;
  return first && second && std::equal(std::istreambuf_iterator<char>(first), end, std::istreambuf_iterator<char>(second), end);
}

// The license of the game's font when the font is one of an installed Debian package (the demo's is DejaVu
// Sans): that package's text. Otherwise a note for the developer, unless the game brings licenses/ of its own.
std::string AddFontLicense(Bundle* bundle, const std::string& font_file, std::set<std::string>* licensed) {
  const fs::path font = bundle->game / font_file;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(font, error);
  for (auto it = fs::recursive_directory_iterator("/usr/share/fonts", error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored) || it->file_size(ignored) != size || !SameContent(font, it->path())) continue;
    const std::string package = FindPackage(it->path().string());
    if (package.empty()) continue;
    AddPackageLicense(bundle, package, licensed);
    return std::string();
  }
  if (fs::is_directory(bundle->game / "licenses") && !fs::is_empty(bundle->game / "licenses", error)) return std::string();
  return "the font " + font_file + " is no font of an installed Debian package, so the bundle carries no license for it; "
         "put its license text into the game's licenses/ folder";
}

std::string MarkerText(const Bundle& bundle) {
  std::string text = "# Made by holloway --bundle: the game runs from this folder, wherever it is.\nname=" + bundle.name +
                     "\n# What the bundler wrote: a new bundle into this folder replaces these files and nothing else.\n";
  for (const std::string& file : bundle.written) text += "file=" + file + "\n";
  return text;
}

// The archive of the stage folder, in the scratch folder: it unpacks to one folder of OUT's name.
fs::path ArchivePart(const Bundle& bundle) { return bundle.scratch / "archive.tar.gz"; }

void WriteArchive(const Bundle& bundle) {
  std::string output;
  if (RunProgram({"tar", "--sort=name", "--owner=0", "--group=0", "--numeric-owner", "-czf", ArchivePart(bundle).string(),
                  "-C", bundle.scratch.string(), "--", bundle.out.filename().string()},
                 &output) != 0)
    Fail("tar could not write the archive " + ArchivePart(bundle).string() + ": " + output);
}

fs::path EarlierAside(const Bundle& bundle) { return bundle.scratch / "earlier"; }

// The new folder and archive in place of OUT and OUT.tar.gz; the earlier bundle is moved into the scratch
// folder first, and back should the new one not move in.
void PutInPlace(Bundle* bundle) {
  std::error_code error;
  const bool had = fs::exists(fs::symlink_status(bundle->out, error));
  if (had) {
    fs::rename(bundle->out, EarlierAside(*bundle), error);
    if (error) Fail("cannot move the earlier bundle " + bundle->out.string() + " aside: " + error.message());
  }
  std::error_code put;
  fs::rename(bundle->stage, bundle->out, put);
  if (!put) {
    fs::rename(ArchivePart(*bundle), bundle->archive, put);
    if (put) fs::rename(bundle->out, bundle->stage, error);
  }
  if (put) {
    if (had) fs::rename(EarlierAside(*bundle), bundle->out, error);
    Fail("cannot put the bundle in place at " + bundle->out.string() + ": " + put.message());
  }
}

// After a failure: the scratch folder goes, unless the earlier bundle is still in it (it then stays, said).
void DiscardScratch(const Bundle& bundle) {
  std::error_code error;
  if (bundle.scratch.empty()) return;
  if (!fs::exists(fs::symlink_status(EarlierAside(bundle), error))) {
    fs::remove_all(bundle.scratch, error);
    return;
  }
  fs::remove_all(bundle.stage, error);
  fs::remove(ArchivePart(bundle), error);
  Logf("bundle: the earlier bundle could not be moved back; it is kept in %s", EarlierAside(bundle).c_str());
}

bool HasLinkAbove(const fs::path& top, const std::string& relative) {
  std::error_code error;
  for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    if (!fs::is_directory(fs::symlink_status(top / relative.substr(0, slash), error))) return true;
  }
  return false;
}

// Deletes what the earlier bundle wrote (now aside in the scratch folder), then the folders that are left
// empty. Anything else (written into OUT after it was checked) stays and is named: false.
bool RemoveEarlierBundle(const Bundle& bundle) {
  const fs::path earlier = EarlierAside(bundle);
  std::error_code error;
  if (fs::exists(fs::symlink_status(earlier, error))) {
    std::vector<std::string> files = bundle.earlier;
    files.push_back(kBundleMarker);
    std::set<std::string> folders;
    for (const std::string& file : files) {
      if (HasLinkAbove(earlier, file) || !fs::is_regular_file(fs::symlink_status(earlier / file, error))) continue;
      fs::remove(earlier / file, error);
      for (std::size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
        folders.insert(file.substr(0, slash));
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) fs::remove(earlier / *it, error);  // only when empty
    fs::remove(earlier, error);
  }
  fs::remove(bundle.scratch, error);
  if (!fs::exists(bundle.scratch)) return true;
  Logf("bundle: the earlier bundle left files it did not write in %s (put into %s while it was replaced); "
       "look through them and remove the folder", earlier.c_str(), bundle.out.c_str());
  return false;
}

bool MakeBundle(const std::string& font_file) {
  if (IsBundledGame()) Fail("this is a bundled game; make bundles with the holloway that made it");
  Bundle bundle;
  std::error_code error;
  bundle.game = fs::current_path(error);
  if (error) Fail("cannot tell the game folder: " + error.message());

  bundle.name = flag_name.given() ? *flag_name : bundle.game.filename().string();
  std::string why;
  if (!ValidGameName(bundle.name, &why)) {
    Fail("the game's name '" + bundle.name + "' (" +
         (flag_name.given() ? std::string("the flag name") : "the game folder's name") +
         ") cannot name its program: " + why + "; set another with name=... in vantor/settings");
  }

  for (const std::string& taken : {std::string("reporter"), std::string("lib"), std::string("data"), std::string("vantor"),
                                   std::string("licenses"), std::string("README.txt"), std::string("stage.lua"), font_file}) {
    if (bundle.name == taken)
      Fail("the game's name '" + bundle.name + "' is the name of one of the bundle's files; set another with name=... in vantor/settings");
  }

  // The game itself.
  if (!fs::is_regular_file(bundle.game / font_file))
    Fail("no " + font_file + " in " + bundle.game.string() + ": not a game folder (run in the game's folder, or with --game=DIR)");
  bool has_stage = false;
  for (const char* stage : {"data/stage.lua", "vantor/stage.lua", "stage.lua"})
    has_stage = has_stage || fs::is_regular_file(bundle.game / stage);
  if (!has_stage)
    Fail("no stage.lua in " + bundle.game.string() + " (looked in data/, vantor/ and the folder itself): not a game folder");

  // Where it goes: never over the game, and an existing folder only when it is an earlier bundle.
  std::string given = *flag_bundle;
  while (given.size() > 1 && given.back() == '/') given.pop_back();  // dist/game/ is dist/game
  fs::path out = given[0] == '/' ? fs::path(given) : fs::path(launch_folder) / given;
  bundle.out = fs::weakly_canonical(out, error);
  if (error || bundle.out.filename().empty()) Fail("cannot use " + *flag_bundle + " as the bundle's folder");
  for (const fs::path& keep : {bundle.game / "data", bundle.game / "vantor"}) {
    if (IsWithin(bundle.out, keep)) Fail(bundle.out.string() + " lies inside the game's " + keep.filename().string() + "/ folder");
  }
  if (IsWithin(bundle.game, bundle.out)) Fail(bundle.out.string() + " holds the game itself");
  CheckEarlierBundle(&bundle);

  // The programs and what they load.
  const std::string exe = GetExeName();
  const std::string reporter = ProgramBesideExecutable("reporter");
  if (reporter.empty()) Fail("no reporter beside " + exe + ": it is bundled with the game");
  for (const std::string& program : {exe, reporter}) {
    ElfInfo info = ReadElf(program);
    if ((info.rpath + ":" + info.runpath + ":").find("$ORIGIN/lib:") == std::string::npos)
      Fail(program + " was linked without the library path $ORIGIN/lib, so it would not find the bundled libraries");
  }
  FindLibraries({exe, reporter}, &bundle);

  // Made in a scratch folder beside OUT (the same file system), then put in its place once complete.
  fs::create_directories(bundle.out.parent_path(), error);
  std::string scratch = (bundle.out.parent_path() / ("." + bundle.out.filename().string() + ".part-XXXXXX")).string();
  if (!mkdtemp(scratch.data()))
    Fail("cannot make a folder beside " + bundle.out.string() + ": " + std::strerror(errno));
  bundle.scratch = scratch;
  bundle.stage = bundle.scratch / bundle.out.filename();
  std::string warning;
  try {
    fs::create_directory(bundle.stage, error);
    if (error) Fail("cannot make " + bundle.stage.string() + ": " + error.message());
    fs::permissions(bundle.stage, fs::perms(0755), error);
    const std::string program = bundle.name;
    CopyInto(&bundle, exe, program, fs::perms(0755));
    CopyInto(&bundle, reporter, "reporter", fs::perms(0755));

    std::set<std::string> packages;
    for (const auto& [name, path] : bundle.libraries) {
      CopyInto(&bundle, path, "lib/" + name, fs::perms(0644));
      packages.insert(PackageOfFile(path));
    }
    Strip(bundle);
    std::set<std::string> licensed;
    for (const std::string& package : packages) AddPackageLicense(&bundle, package, &licensed);
    CopyGameFolder(&bundle, OwnLicenseFolder(fs::path(exe).parent_path()), "licenses", false);
    if (fs::is_directory(bundle.game / "licenses")) CopyGameFolder(&bundle, bundle.game / "licenses", "licenses", false);

    if (fs::is_directory(bundle.game / "data")) CopyGameFolder(&bundle, bundle.game / "data", "data", false);
    if (fs::is_directory(bundle.game / "vantor")) CopyGameFolder(&bundle, bundle.game / "vantor", "vantor", true);
    CopyInto(&bundle, bundle.game / font_file, font_file, fs::perms(0644));
    if (fs::is_regular_file(bundle.game / "stage.lua")) CopyInto(&bundle, bundle.game / "stage.lua", "stage.lua", fs::perms(0644));
    warning = AddFontLicense(&bundle, font_file, &licensed);

    WriteText(&bundle, "README.txt", ReadmeText(bundle));
    WriteText(&bundle, kBundleMarker, MarkerText(bundle));
    CheckBundledPrograms(bundle, {(bundle.stage / program).string(), (bundle.stage / "reporter").string()});
    WriteArchive(bundle);
    PutInPlace(&bundle);
  } catch (...) {
    DiscardScratch(bundle);
    throw;
  }
  const bool removed = RemoveEarlierBundle(bundle);

  std::printf("Bundled %s into %s and %s: %zu libraries in lib/; the folder is %s, the archive %s.\n",
              bundle.name.c_str(), bundle.out.c_str(), bundle.archive.c_str(), bundle.libraries.size(),
              Megabytes(FolderSize(bundle.out)).c_str(), Megabytes(fs::file_size(bundle.archive, error)).c_str());
  std::printf("It needs glibc %s or newer (%s needs it) and %s.\n", bundle.glibc.c_str(), bundle.glibc_file.c_str(),
              bundle.glibcxx.empty() ? "no libstdc++ (the programs carry their C++ runtime)"
                                     : ("a libstdc++ with GLIBCXX_" + bundle.glibcxx).c_str());
  if (!warning.empty()) std::printf("Note: %s\n", warning.c_str());
  std::fflush(stdout);
  return removed;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& DesktopLibraries() {
  static const std::vector<std::pair<std::string, std::string>> kLibraries = {
      {"ld-linux*.so.*", "glibc"},        {"libc.so.*", "glibc"},           {"libm.so.*", "glibc"},
      {"libmvec.so.*", "glibc"},          {"libpthread.so.*", "glibc"},     {"libdl.so.*", "glibc"},
      {"librt.so.*", "glibc"},            {"libresolv.so.*", "glibc"},      {"libutil.so.*", "glibc"},
      {"libanl.so.*", "glibc"},           {"libnsl.so.*", "glibc"},         {"libBrokenLocale.so.*", "glibc"},
      {"libGL.so.*", "OpenGL"},           {"libGLX.so.*", "OpenGL"},        {"libOpenGL.so.*", "OpenGL"},
      {"libGLdispatch.so.*", "OpenGL"},   {"libEGL.so.*", "OpenGL"},        {"libGLES*.so.*", "OpenGL"},
      {"libgbm.so.*", "OpenGL"},          {"libdrm.so.*", "OpenGL"},        {"libdrm_*.so.*", "OpenGL"},
      {"libX*.so.*", "X11"},              {"libxcb*.so.*", "X11"},          {"libxkbcommon*.so.*", "X11"},
      {"libwayland-*.so.*", "Wayland"},   {"libasound.so.*", "sound"},      {"libpulse*.so*", "sound"},
      {"libjack.so.*", "sound"},          {"libpipewire-*.so.*", "sound"},  {"libdbus-1.so.*", "session"},
      {"libudev.so.*", "session"},        {"libsystemd.so.*", "session"},
      {"libstdc++.so.*", "C++ runtime"},  {"libgcc_s.so.*", "C++ runtime"},
  };
  return kLibraries;
}

bool IsDesktopLibrary(const std::string& soname) {
  for (const auto& [pattern, group] : DesktopLibraries()) {
    if (fnmatch(pattern.c_str(), soname.c_str(), 0) == 0) return true;
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> ParseLddOutput(const std::string& output) {
  std::vector<std::pair<std::string, std::string>> libraries;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    std::size_t arrow = line.find(" => ");
    if (start == std::string::npos || arrow == std::string::npos || arrow < start) continue;
    std::string name = line.substr(start, arrow - start);
    std::string rest = line.substr(arrow + 4);
    if (rest.compare(0, 9, "not found") == 0) {
      libraries.emplace_back(name, "");
      continue;
    }
    std::size_t address = rest.rfind(" (0x");
    libraries.emplace_back(name, address == std::string::npos ? rest : rest.substr(0, address));
  }
  return libraries;
}

std::string PackageOfDpkgLine(const std::string& line) {
  std::size_t separator = line.find(": /");
  if (separator == std::string::npos || separator == 0 || line.compare(0, 10, "diversion ") == 0) return std::string();
  std::string package = line.substr(0, separator);
  package = package.substr(0, package.find(", "));  // a path that several packages share: the first
  std::size_t colon = package.find(':');
  return colon == std::string::npos ? package : package.substr(0, colon);
}

std::vector<std::string> ForeignFiles(const std::string& folder, const std::vector<std::string>& files) {
  std::set<std::string> own(files.begin(), files.end()), above;
  own.insert(kBundleMarker);
  for (const std::string& file : files) {
    for (std::size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
      above.insert(file.substr(0, slash));
  }
  std::vector<std::string> foreign;
  std::error_code error;
  auto it = fs::recursive_directory_iterator(folder, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = it->path().lexically_relative(folder).string();
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    if (fs::is_directory(status)) {
      if (above.count(relative)) continue;
      foreign.push_back(relative + "/");
      it.disable_recursion_pending();
    } else if (!fs::is_regular_file(status) || !own.count(relative)) {
      foreign.push_back(relative);
    }
  }
  if (error) foreign.push_back("(what could not be read: " + error.message() + ")");
  std::sort(foreign.begin(), foreign.end());
  return foreign;
}

bool IsBuildFile(const std::string& path) {
  static const std::set<std::string> kExtensions = {".c",   ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl",
                                                    ".ipp", ".in", ".cmake", ".mk", ".o", ".a"};
  static const std::set<std::string> kNames = {"CMakeLists.txt", "Makefile", "GNUmakefile", "makefile"};
  const fs::path name = fs::path(path).filename();
  return kExtensions.count(name.extension().string()) || kNames.count(name.string());
}

void MakeBundleIfAsked(const std::string& font_file) {
  if (flag_bundle->empty()) return;
  try {
    if (!MakeBundle(font_file)) std::exit(1);
  } catch (const BundleError& error) {
    Logf("bundle: %s; nothing was changed", error.text.c_str());
    std::exit(1);
  } catch (const std::exception& error) {
    Logf("bundle: %s; nothing was changed", error.what());
    std::exit(1);
  }
  std::exit(0);
}
