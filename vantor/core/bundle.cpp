// holloway --bundle=OUT: a copy of the game that runs on a desktop with nothing installed.
#include "vantor/core/bundle.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/bundled.h"
#include "vantor/core/elf_file.h"
#include "vantor/os.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Written only by the flags parse through the two LinkString rows below; an empty flag_bundle
// means no bundle was asked for, which MakeBundleIfAsked checks first.
std::string flag_bundle, flag_name;
// MakeBundle compares origin_name with FlagOrigin::Default to tell a name given on the command
// line or in the settings file from none at all.
int origin_bundle = 0, origin_name = 0;
LinkString link_bundle("bundle", &flag_bundle, &origin_bundle, "",
                       "Make a copy of the game that runs on any Linux desktop in this folder (and FOLDER.tar.gz), and end");
LinkString link_name("name", &flag_name, &origin_name, "",
                     "The game's name: its program's name in a bundle and its folders for what it writes (default: the game folder's name)");

// The folder the host was started in, before --game entered the game's (a relative OUT is taken from it).
std::string launch_folder;
// Runs as a startup hook at priority -55, so it records the working directory before hooks of
// higher priority run, such as the flags parse at 0. If getcwd fails, launch_folder stays "" and a
// relative OUT then resolves against whatever the working directory is at bundle time.
void RememberLaunchFolder(int*, char***) {
  char path[4096];
  if (getcwd(path, sizeof(path))) launch_folder = path;
}
StartupHook launch_folder_hook(RememberLaunchFolder, -55);

// A failure of the bundle, with what went wrong in the developer's terms. It unwinds to MakeBundleIfAsked,
// which reports it; nothing of it reaches the rest of the host.
struct BundleError {
  std::string text;
};

// Throws instead of returning, so helpers like PackageOfFile and OwnLicenseFolder can end on Fail
// without a return value; MakeBundle's catch removes the stage and rethrows.
[[noreturn]] void Fail(const std::string& text) { throw BundleError{text}; }

// Runs a program (found through PATH, without a shell) and collects what it writes on both streams.
int RunProgram(const std::vector<std::string>& args, std::string* output) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both ends out of the child except through the dup2 copies on 1 and 2, so only
  // the child's stdout and stderr hold the write end.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) Fail(std::string("cannot make a pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads /dev/null on stdin, so a program that prompts gets end of input instead of
  // waiting on the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  // posix_spawnp needs mutable char* arguments while args is const, so the strings are copied and
  // argv points into the copies, which outlive the spawn.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp searches PATH for argv[0] and returns an error number rather than setting errno,
  // hence strerror(spawned) below.
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read loop never sees end of file after the child
  // exits.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    Fail("cannot run " + args[0] + ": " + std::strerror(spawned));
  }
  char buffer[4096];
  ssize_t got;
  // Reads until end of file; EINTR retries, any other read error stops collecting and keeps what
  // already arrived in *output.
  while ((got = read(pipe_fds[0], buffer, sizeof(buffer))) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output->append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports 128, which every caller treats like any other nonzero
  // status, as failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Where the loader finds each library that the program loads: `ldd` (the loader's own resolution).
std::map<std::string, std::string> ResolvedLibraries(const std::string& program) {
  std::string output;
  // A failing ldd is fatal, with its combined output in the message; libraries marked "not found"
  // are kept with an empty path for the callers to report.
  if (RunProgram({"ldd", program}, &output) != 0) Fail("ldd " + program + " failed: " + output);
  std::map<std::string, std::string> libraries;
  // If ldd lists a name twice, the later line's path wins.
  for (const auto& [name, path] : ParseLddOutput(output)) libraries[name] = path;
  return libraries;
}

ElfInfo ReadElf(const std::string& path) {
  ElfInfo info;
  std::string error;
  // Turns ReadElfInfo's error text into a BundleError that names the file.
  if (!ReadElfInfo(path, &info, &error)) Fail(path + ": " + error);
  return info;
}

// The Debian package that installed a library file: tries the path as the loader gave it, its real file,
// and each with and without the /usr prefix (the file lists name either side of the merged /usr).
std::string PackageOfFile(const std::string& path) {
  // For example "/lib/x86_64-linux-gnu/libfoo.so.1" whose real file is
  // "/usr/lib/x86_64-linux-gnu/libfoo.so.1.2" gives four candidates: those two, then
  // "/usr/lib/x86_64-linux-gnu/libfoo.so.1" and "/lib/x86_64-linux-gnu/libfoo.so.1.2".
  std::vector<std::string> candidates = {path};
  std::error_code ignored;
  fs::path real = fs::canonical(path, ignored);
  if (!real.empty()) candidates.push_back(real.string());
  // n is fixed at the starting size, so only the original names get a flipped /usr variant; the
  // added ones are not flipped back.
  for (std::size_t i = 0, n = candidates.size(); i < n; ++i) {
    const std::string& candidate = candidates[i];
    candidates.push_back(candidate.compare(0, 5, "/usr/") == 0 ? candidate.substr(4) : "/usr" + candidate);
  }
  for (const std::string& candidate : candidates) {
    std::string output;
    // dpkg -S exits nonzero when no package lists the file, so the next candidate is tried.
    if (RunProgram({"dpkg", "-S", candidate}, &output) != 0) continue;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      // The first line that names a package wins; diversion lines and lines without ": /" give "".
      std::string package = PackageOfDpkgLine(line);
      if (!package.empty()) return package;
    }
  }
  Fail("cannot tell which Debian package installed " + path + " (dpkg -S finds none), so its license cannot be shipped");
}

void CopyFile(const fs::path& from, const fs::path& to, fs::perms mode) {
  std::error_code error;
  // A failure to create the folders is not reported here; it surfaces as the copy's failure.
  fs::create_directories(to.parent_path(), error);
  // An existing target is overwritten; the mode is set afterwards and a failure to set it is
  // ignored.
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, error))
    Fail("cannot copy " + from.string() + " to " + to.string() + ": " + error.message());
  fs::permissions(to, mode, error);
}

bool IsSourceFile(const fs::path& path) {
  static const std::set<std::string> kSourceExtensions = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp"};
  // Extensions match exactly as written, so ".C" or ".H" is not a source file; CMakeLists.txt is
  // matched by its full name.
  return kSourceExtensions.count(path.extension().string()) || path.filename() == "CMakeLists.txt";
}

// Copies a game folder's files (not hidden ones; with `skip_sources`, not the host's C++ sources that a
// repository's vantor/ holds beside the framework's scripts).
int CopyGameFolder(const fs::path& from, const fs::path& to, bool skip_sources) {
  int copied = 0;
  std::error_code error;
  // Iterates with an error code; the first error ends the loop and is reported after it, so a
  // partial copy ends in Fail.
  for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path relative = fs::relative(it->path(), from);
    // A hidden directory such as .git is skipped with all its contents, not just its own entry.
    if (it->path().filename().string()[0] == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // is_regular_file follows links, so a link to a file is copied as the file's contents; empty
    // folders are not reproduced, since CopyFile creates folders only for the files it writes.
    if (!it->is_regular_file() || (skip_sources && IsSourceFile(it->path()))) continue;
    CopyFile(it->path(), to / relative, fs::perms(0644));
    ++copied;
  }
  if (error) Fail("cannot read " + from.string() + ": " + error.message());
  return copied;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The flush comes before the state check so a write that fails while the buffer is emptied is
  // reported too.
  out.flush();
  if (!out) Fail("cannot write " + path.string() + ": " + std::strerror(errno));
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  std::string a = inner.string(), b = outer.string();
  // Prefix match on a folder boundary: "/a/b/c" is within "/a/b" but "/a/bc" is not, and equal
  // paths count as within. The b == "/" case is needed because inside "/" the character after the
  // prefix is not '/'. The paths are compared as strings, without normalising them.
  return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && (b == "/" || a[b.size()] == '/'));
}

// The license texts of holloway's own parts (the VM and luabind, linked into the executable): beside a
// build's executable, or in the installed share/holloway/.
fs::path OwnLicenseFolder(const fs::path& exe_folder) {
  // The first of the two folders that exists and is not empty wins: a build's licenses beside the
  // executable before an installed share/holloway/licenses.
  for (const fs::path& folder : {exe_folder / "licenses", exe_folder.parent_path() / "share/holloway/licenses"}) {
    if (fs::is_directory(folder) && !fs::is_empty(folder)) return folder;
  }
  Fail("the license texts of holloway's own parts are missing (looked in " + (exe_folder / "licenses").string() +
       " and " + (exe_folder.parent_path() / "share/holloway/licenses").string() + ")");
}

struct Bundle {
  // game is the working directory when the bundle starts; out and archive are the targets; stage
  // is the hidden folder built first, cleared once it has been renamed to out.
  std::string name;
  fs::path game, out, archive, stage;
  // Libraries in the order they are found, each copied to lib/ under its name.
  std::vector<std::pair<std::string, std::string>> libraries;  // name, path on this machine
  // A sorted set, so the README lists the system libraries alphabetically.
  std::set<std::string> system_libraries;                      // needed, from the player's system
  // Stored without their prefixes, such as "2.34" and "3.4.30".
  std::string glibc, glibcxx;  // the newest versions of glibc and libstdc++ that they need
};

// Every library that the programs load and a desktop may lack, from their needed libraries down: a
// desktop library is left to the player's system, and so is whatever only it needs.
void FindLibraries(const std::vector<std::string>& programs, Bundle* bundle) {
  // emplace keeps the first program's path for a name. The map comes from ldd's whole resolution,
  // so it also covers the libraries that libraries need.
  std::map<std::string, std::string> resolved;
  std::vector<std::string> pending;
  // Version needs are gathered from the programs and from each bundled library, but never from a
  // desktop library, which is not read.
  std::set<std::string> versions;
  for (const std::string& program : programs) {
    for (const auto& [name, path] : ResolvedLibraries(program)) resolved.emplace(name, path);
    ElfInfo info = ReadElf(program);
    pending.insert(pending.end(), info.needed.begin(), info.needed.end());
    for (const auto& [library, needs] : info.version_needs) versions.insert(needs.begin(), needs.end());
  }
  std::set<std::string> seen;
  // A depth-first work list; seen makes a library that is reached twice, or a dependency cycle,
  // count once.
  while (!pending.empty()) {
    std::string name = pending.back();
    pending.pop_back();
    if (!seen.insert(name).second) continue;
    // A desktop library ends the descent: its own needs are left to the player's system unless a
    // bundled library also needs them.
    if (IsDesktopLibrary(name)) {
      bundle->system_libraries.insert(name);
      continue;
    }
    auto found = resolved.find(name);
    // An empty path is ldd's "not found".
    if (found == resolved.end() || found->second.empty())
      Fail("the loader does not find " + name + " (ldd says \"not found\"); install it first");
    bundle->libraries.emplace_back(name, found->second);
    ElfInfo info = ReadElf(found->second);
    pending.insert(pending.end(), info.needed.begin(), info.needed.end());
    for (const auto& [library, needs] : info.version_needs) versions.insert(needs.begin(), needs.end());
  }
  bundle->glibc = HighestVersion(versions, "GLIBC_");
  bundle->glibcxx = HighestVersion(versions, "GLIBCXX_");
  // Drops the prefix, for example "GLIBC_2.34" becomes "2.34" and "GLIBCXX_3.4.30" becomes
  // "3.4.30"; min keeps an empty result empty.
  bundle->glibc.erase(0, std::min<std::size_t>(6, bundle->glibc.size()));
  bundle->glibcxx.erase(0, std::min<std::size_t>(8, bundle->glibcxx.size()));
}

// Checks the finished copy: the loader takes every bundled library from its lib/, nothing is missing.
void CheckBundledPrograms(const Bundle& bundle, const std::vector<std::string>& programs) {
  // The trailing "/" makes the prefix test match only inside lib/, not a sibling like "lib2/".
  const std::string lib = (bundle.stage / "lib").string() + "/";
  for (const std::string& program : programs) {
    for (const auto& [name, path] : ResolvedLibraries(program)) {
      // Every library the loader fails to find is fatal, bundled or not.
      if (path.empty()) Fail(program + ": the loader does not find " + name);
      bool bundled = false;
      for (const auto& library : bundle.libraries) bundled = bundled || library.first == name;
      // A bundled library that resolves outside lib/ fails the check; desktop libraries may
      // resolve anywhere.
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
         "./" + n + " --fullscreen). It needs a 64-bit Linux desktop with glibc " + bundle.glibc +
         " or newer, libstdc++ with\nGLIBCXX_" + bundle.glibcxx + ", an OpenGL driver, "
         "X11 or Wayland, and ALSA or PulseAudio\nfor sound. From the system it takes:\n" + system + "\n"
         "It writes nothing into this folder: pictures go to $XDG_DATA_HOME/" + n + " (~/.local/share/" + n + "),\n"
         "crash reports to $XDG_STATE_HOME/" + n + "/crashes (~/.local/state/" + n + "/crashes), and temporary\n"
         "crash files to $XDG_CACHE_HOME/" + n + " (~/.cache/" + n + ").\n\n"
         "lib/ holds the libraries the game brings along; licenses/ their license texts and those of\n"
         "the game's host.\n";
}

void MakeBundle(const std::string& font_file) {
  // Runs its checks (name, game folder, output folder, programs, libraries) before it creates
  // anything, then builds a hidden stage, checks it, swaps it in for OUT, and writes the archive
  // last.
  if (IsBundledGame()) Fail("this is a bundled game; make bundles with the holloway that made it");
  Bundle bundle;
  std::error_code error;
  // The game folder is the working directory, which --game has already entered by now.
  bundle.game = fs::current_path(error);
  if (error) Fail("cannot tell the game folder: " + error.message());

  // A name given on the command line or in the settings file wins over the folder's name, even
  // when it equals it.
  bundle.name = origin_name != FlagOrigin::Default ? flag_name : bundle.game.filename().string();
  std::string why;
  if (!ValidGameName(bundle.name, &why)) {
    Fail("the game's name '" + bundle.name + "' (" +
         (origin_name != FlagOrigin::Default ? std::string("the flag name") : "the game folder's name") +
         ") cannot name its program: " + why + "; set another with name=... in vantor/settings");
  }

  // Names already taken at the bundle's top level, including the font file, are refused, since the
  // program is copied there under the game's name.
  for (const std::string& taken : {std::string("reporter"), std::string("lib"), std::string("data"), std::string("vantor"),
                                   std::string("licenses"), std::string("README.txt"), std::string("stage.lua"), font_file}) {
    if (bundle.name == taken)
      Fail("the game's name '" + bundle.name + "' is the name of one of the bundle's files; set another with name=... in vantor/settings");
  }

  // The game itself.
  if (!fs::is_regular_file(bundle.game / font_file))
    Fail("no " + font_file + " in " + bundle.game.string() + ": not a game folder (run in the game's folder, or with --game=DIR)");
  bool has_stage = false;
  // A stage.lua in any of the three places is enough.
  for (const char* stage : {"data/stage.lua", "vantor/stage.lua", "stage.lua"})
    has_stage = has_stage || fs::is_regular_file(bundle.game / stage);
  if (!has_stage)
    Fail("no stage.lua in " + bundle.game.string() + " (looked in data/, vantor/ and the folder itself): not a game folder");

  // Where it goes: never over the game, and an existing folder only when it is an earlier bundle.
  std::string given = flag_bundle;
  while (given.size() > 1 && given.back() == '/') given.pop_back();  // dist/game/ is dist/game
  // flag_bundle is never empty here (MakeBundleIfAsked checks), and the loop above keeps at least
  // one character. Started in /home/u/work with --bundle=dist/g/, OUT becomes /home/u/work/dist/g.
  fs::path out = given[0] == '/' ? fs::path(given) : fs::path(launch_folder) / given;
  bundle.out = fs::weakly_canonical(out, error);
  // An OUT such as "/" leaves an empty filename and is refused.
  if (error || bundle.out.filename().empty()) Fail("cannot use " + flag_bundle + " as the bundle's folder");
  // OUT may not lie inside data/ or vantor/, the folders that are copied into the stage built
  // beside OUT.
  for (const fs::path& keep : {bundle.game / "data", bundle.game / "vantor"}) {
    if (IsWithin(bundle.out, keep)) Fail(bundle.out.string() + " lies inside the game's " + keep.filename().string() + "/ folder");
  }
  // OUT may not equal or contain the game folder, which the later remove_all of an earlier bundle
  // would otherwise delete.
  if (IsWithin(bundle.game, bundle.out)) Fail(bundle.out.string() + " holds the game itself");
  // Only the marker file of an earlier bundle allows replacing an existing OUT or archive;
  // otherwise only a missing or empty OUT folder is accepted.
  bool replacing = fs::exists(bundle.out / kBundleMarker);
  if (fs::exists(bundle.out) && !replacing) {
    if (!fs::is_directory(bundle.out) || !fs::is_empty(bundle.out))
      Fail(bundle.out.string() + " exists and is not a bundle; choose another folder");
  }
  bundle.archive = bundle.out.string() + ".tar.gz";
  if (fs::exists(bundle.archive) && !replacing) Fail(bundle.archive.string() + " exists and is not this bundle's archive");

  // The programs and what they load.
  const std::string exe = GetExeName();
  const std::string reporter = ProgramBesideExecutable("reporter");
  if (reporter.empty()) Fail("no reporter beside " + exe + ": it is bundled with the game");
  for (const std::string& program : {exe, reporter}) {
    ElfInfo info = ReadElf(program);
    // Appending ':' lets "$ORIGIN/lib:" also match as the last entry, e.g. rpath "$ORIGIN/lib"
    // with an empty runpath gives "$ORIGIN/lib::".
    if ((info.rpath + ":" + info.runpath + ":").find("$ORIGIN/lib:") == std::string::npos)
      Fail(program + " was linked without the library path $ORIGIN/lib, so it would not find the bundled libraries");
  }
  FindLibraries({exe, reporter}, &bundle);

  // Made beside OUT, then put in its place once complete.
  fs::create_directories(bundle.out.parent_path(), error);
  // Beside OUT, hidden, as ".NAME.part-XXXXXX", so the later rename stays on one filesystem;
  // mkdtemp fills the X's in place, hence data().
  std::string stage_template = (bundle.out.parent_path() / ("." + bundle.out.filename().string() + ".part-XXXXXX")).string();
  if (!mkdtemp(stage_template.data()))
    Fail("cannot make a folder beside " + bundle.out.string() + ": " + std::strerror(errno));
  bundle.stage = stage_template;
  // mkdtemp makes the folder 0700; the bundle's top folder becomes readable by everyone.
  fs::permissions(bundle.stage, fs::perms(0755), error);
  // Any failure inside removes the stage and rethrows, so an earlier bundle at OUT is untouched
  // until the swap.
  try {
    const fs::path program = bundle.stage / bundle.name;
    CopyFile(exe, program, fs::perms(0755));
    CopyFile(reporter, bundle.stage / "reporter", fs::perms(0755));

    // A set, so several libraries from one package ship its license once.
    std::set<std::string> packages;
    for (const auto& [name, path] : bundle.libraries) {
      CopyFile(path, bundle.stage / "lib" / name, fs::perms(0644));
      packages.insert(PackageOfFile(path));
    }
    for (const std::string& package : packages) {
      fs::path copyright = fs::path("/usr/share/doc") / package / "copyright";
      if (!fs::is_regular_file(copyright)) Fail("the license text of " + package + " is missing (" + copyright.string() + ")");
      CopyFile(copyright, bundle.stage / "licenses" / (package + ".txt"), fs::perms(0644));
    }
    // holloway's own licenses go in first and the game's licenses/ after, so a game file with the
    // same name replaces holloway's.
    CopyGameFolder(OwnLicenseFolder(fs::path(exe).parent_path()), bundle.stage / "licenses", false);
    if (fs::is_directory(bundle.game / "licenses")) CopyGameFolder(bundle.game / "licenses", bundle.stage / "licenses", false);

    if (fs::is_directory(bundle.game / "data")) CopyGameFolder(bundle.game / "data", bundle.stage / "data", false);
    // Only the vantor/ copy skips C++ sources and CMakeLists.txt.
    if (fs::is_directory(bundle.game / "vantor")) CopyGameFolder(bundle.game / "vantor", bundle.stage / "vantor", true);
    CopyFile(bundle.game / font_file, bundle.stage / font_file, fs::perms(0644));
    if (fs::is_regular_file(bundle.game / "stage.lua"))
      CopyFile(bundle.game / "stage.lua", bundle.stage / "stage.lua", fs::perms(0644));

    // The marker lets a later --bundle with the same OUT know it may replace this folder.
    WriteText(bundle.stage / kBundleMarker,
              "# Made by holloway --bundle: the game runs from this folder, wherever it is.\nname=" + bundle.name + "\n");
    WriteText(bundle.stage / "README.txt", ReadmeText(bundle));
    // Checks the staged copies, so the loader resolves their $ORIGIN/lib inside the stage.
    CheckBundledPrograms(bundle, {program.string(), (bundle.stage / "reporter").string()});

    // The earlier bundle is removed first, since a rename cannot replace a folder that is not
    // empty.
    if (replacing) fs::remove_all(bundle.out, error);
    if (error) Fail("cannot remove the earlier bundle " + bundle.out.string() + ": " + error.message());
    fs::rename(bundle.stage, bundle.out, error);
    if (error) Fail("cannot put the bundle in place at " + bundle.out.string() + ": " + error.message());
    // Marks the stage as moved, so the catch below does not remove it.
    bundle.stage.clear();
  } catch (...) {
    // The error_code form of remove_all cannot throw over the error being rethrown.
    if (!bundle.stage.empty()) fs::remove_all(bundle.stage, error);
    throw;
  }

  // The archive is written to ".part" and renamed, so an existing archive is replaced only by a
  // complete one.
  const std::string part = bundle.archive.string() + ".part";
  std::string output;
  // Sorted names and owner 0 make the archive independent of directory order and the maker's
  // accounts; -C with OUT's own name makes it unpack into one folder of that name.
  if (RunProgram({"tar", "--sort=name", "--owner=0", "--group=0", "--numeric-owner", "-czf", part, "-C",
                  bundle.out.parent_path().string(), bundle.out.filename().string()},
                 &output) != 0) {
    fs::remove(part, error);
    Fail("tar could not write " + part + ": " + output);
  }
  fs::rename(part, bundle.archive, error);
  if (error) Fail("cannot put the archive in place at " + bundle.archive.string() + ": " + error.message());

  std::printf("Bundled %s into %s and %s: %zu libraries in lib/; it needs glibc %s and GLIBCXX_%s or newer.\n",
              bundle.name.c_str(), bundle.out.c_str(), bundle.archive.c_str(), bundle.libraries.size(),
              bundle.glibc.c_str(), bundle.glibcxx.c_str());
  std::fflush(stdout);
}

}  // namespace

// Each pair is a shell glob matched against a library's name, then a word for what provides it on
// a desktop.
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
    // The first matching pattern decides; fnmatch returns 0 on a match.
    if (fnmatch(pattern.c_str(), soname.c_str(), 0) == 0) return true;
  }
  return false;
}

// For a line such as "\tlibfoo.so.1 => /usr/lib/libfoo.so.1 (0x...)" it gives ("libfoo.so.1",
// "/usr/lib/libfoo.so.1"). Lines without " => ", such as the loader's own line, are skipped, and
// "not found" gives an empty path.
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
    // rfind takes the last " (0x", so a path that itself contains spaces is kept whole.
    std::size_t address = rest.rfind(" (0x");
    libraries.emplace_back(name, address == std::string::npos ? rest : rest.substr(0, address));
  }
  return libraries;
}

std::string PackageOfDpkgLine(const std::string& line) {
  std::size_t separator = line.find(": /");
  // Diversion lines, and lines with nothing before ": /", give "".
  if (separator == std::string::npos || separator == 0 || line.compare(0, 10, "diversion ") == 0) return std::string();
  std::string package = line.substr(0, separator);
  package = package.substr(0, package.find(", "));  // a path that several packages share: the first
  // For "libfoo1:amd64, libfoo1:i386: /usr/lib/libfoo.so.1" it gives "libfoo1": the first package
  // of the list above, with its architecture removed here.
  std::size_t colon = package.find(':');
  return colon == std::string::npos ? package : package.substr(0, colon);
}

// Ends the process whenever a bundle was asked for: status 0 after success, 1 after logging a
// BundleError or any std::exception (such as a filesystem error). Other exceptions pass through.
void MakeBundleIfAsked(const std::string& font_file) {
  if (flag_bundle.empty()) return;
  try {
    MakeBundle(font_file);
  } catch (const BundleError& error) {
    Logf("bundle: %s; nothing was changed", error.text.c_str());
    std::exit(1);
  } catch (const std::exception& error) {
    Logf("bundle: %s; nothing was changed", error.what());
    std::exit(1);
  }
  std::exit(0);
}
