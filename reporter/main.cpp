// The crash reporter: started by the host after a crash as
//   reporter GAME DUMP_PATH GAME-VERSION SOURCE_PATH LINE EXECUTABLE_SIZE
// it writes one crash report (the parameters, the time and the whole dump; when the dump ends with the
// session's recording, a line saying how to replay the report) into
// $XDG_STATE_HOME/holloway/crashes/ (else ~/.local/state/holloway/crashes/), prints where, and exits.
// Beside a bundled game (the marker file .holloway-bundle next to it names the game) the folder is named
// after the game instead, and the replay line names the game's program.
// It reads nothing but the dump and the marker, never waits for anyone and leaves the dump in place. A
// report is written whole or not at all (a full disk leaves no half report).
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "quarn/safe_file.h"

namespace {

const char* const usage = "usage: reporter GAME DUMP_PATH GAME-VERSION SOURCE_PATH LINE EXECUTABLE_SIZE\n";

// The bundled game this reporter belongs to: the name its marker file gives, or "" (no marker, or one that
// names no usable name) with `folder` set to the reporter's own folder.
std::string bundledGameName(std::string* folder) {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return std::string();
  std::string path(self, static_cast<std::size_t>(length));
  *folder = path.substr(0, path.rfind('/'));
  std::FILE* marker = std::fopen((*folder + "/.holloway-bundle").c_str(), "r");
  if (!marker) return std::string();
  std::string name;
  char line[256];
  while (std::fgets(line, sizeof(line), marker)) {
    if (line[0] == '#' || line[0] == '\n') continue;
    if (std::strncmp(line, "name=", 5) == 0) name.assign(line + 5, std::strcspn(line + 5, "\n"));
    break;
  }
  std::fclose(marker);
  // The same names the host accepts: they name a folder, so nothing that could lead out of it.
  bool usable = !name.empty() && name.size() <= 64 && std::isalnum(static_cast<unsigned char>(name[0]));
  for (char c : name) usable = usable && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-');
  return usable ? name : std::string();
}

// The folder that keeps crash reports, following the XDG base-directory rules for state data.
std::string crashFolder(const std::string& game) {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* user = getpwuid(getuid());
      home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home) return std::string();
    base = std::string(home) + "/.local/state";
  }
  return base + "/" + game + "/crashes";
}

// Creates every missing folder of `path`, owner-only.
bool makeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Takes a new report file name after the time (an empty file holds it); never replaces an existing report.
int createReportFile(const std::string& folder, const std::tm& now, std::string* path) {
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &now);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *path = folder + "/crash-" + stamp + "-" + std::to_string(getpid());
    if (attempt > 0) *path += "-" + std::to_string(attempt);
    *path += ".txt";
    int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Reads the whole dump. Only a regular file is read, and opening never waits (a FIFO put in its place
// would otherwise block the reporter).
void readDump(const std::string& path, std::string* contents, std::string* problem) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *problem = std::strerror(errno);
    return;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *problem = "not a regular file";
    close(fd);
    return;
  }
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *problem = std::strerror(errno);
    if (n <= 0) break;
    contents->append(buffer, n);
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::string game = argv[1], dump_path = argv[2], version = argv[3], source = argv[4], line = argv[5],
                    exe_size = argv[6];

  std::time_t seconds = std::time(nullptr);
  std::tm now = {};
  localtime_r(&seconds, &now);
  char when[64];
  std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S %z", &now);

  std::string dump, dump_problem;
  readDump(dump_path, &dump, &dump_problem);

  std::string report = "Crash report\n";
  report += "game: " + game + "\n";
  report += "version: " + version + "\n";
  report += "time: " + std::string(when) + "\n";
  report += "failed at: " + source + ":" + line + "\n";
  report += "executable size: " + exe_size + " bytes\n";
  report += "dump file: " + dump_path + "\n";
  if (dump_problem.empty()) {
    report += "\n--- dump ---\n" + dump;
    if (!dump.empty() && dump.back() != '\n') report += "\n";
    report += "--- end of dump ---\n";
  } else {
    report += "\nThe dump could not be read: " + dump_problem + "\n";
  }

  std::string bundle_folder;
  const std::string bundled_game = bundledGameName(&bundle_folder);
  const std::string program = bundled_game.empty() ? "holloway" : bundle_folder + "/" + bundled_game;
  std::string folder = crashFolder(bundled_game.empty() ? "holloway" : bundled_game);
  if (folder.empty() || !makeFolders(folder)) {
    std::fprintf(stderr, "reporter: cannot create the crash-report folder %s: %s\n",
                 folder.empty() ? "(no home folder)" : folder.c_str(), std::strerror(errno));
    return 1;
  }
  std::string path;
  int fd = createReportFile(folder, now, &path);
  if (fd < 0) {
    std::fprintf(stderr, "reporter: cannot create a crash report in %s: %s\n", folder.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // A dump that ends with the session's recording makes the report a replay of the run to its crash.
  bool replayable = dump.find("\nholloway-recording ") != std::string::npos;
  if (replayable) report.insert(report.find("\n--- dump ---\n"), "replay: " + program + " --replay=" + path + "\n");
  close(fd);
  // The report replaces its own empty placeholder whole, or the placeholder goes: never half a report.
  std::string error;
  if (!WriteFileWhole(path, report, &error, 0600)) {
    unlink(path.c_str());
    std::fprintf(stderr, "reporter: cannot write the crash report %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("Wrote crash report to %s\n", path.c_str());
  if (replayable) std::printf("Reproduce the crash: %s --replay=%s\n", program.c_str(), path.c_str());
  if (!dump_problem.empty()) {
    std::fprintf(stderr, "reporter: the dump %s could not be read: %s\n", dump_path.c_str(),
                 dump_problem.c_str());
    return 1;
  }
  return 0;
}
