// File status on Linux: links, the right to run, new files and folders.
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vantor/platform/platform.h"

namespace platform {

// Builds the result from the returned length, since readlink adds no terminating null; an error or
// an empty target gives an empty string, and at most PATH_MAX-1 bytes are kept.
std::string LinkTarget(const std::string& path) {
  char target[PATH_MAX];
  ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool IsRunnable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string* error) {
  // O_EXCL with O_NOFOLLOW makes the open fail when the name already exists, a symbolic link
  // included, so an existing file is never written.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::strerror(errno);
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

bool CanMakeFileIn(const std::string& folder, std::string* error) {
  // mkstemp replaces the six X's with a unique suffix; the probe is made and removed at once, and
  // proves only that a file could be created there.
  std::string probe = folder + "/.holloway-record-XXXXXX";
  int fd = mkstemp(probe.data());
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

std::string UserHomeFolder() {
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? std::string(user->pw_dir) : std::string();
}

void MakeOwnFolders(const std::string& path) {
  // The search starts after index 0 so a leading slash makes no empty name: "/a/b" makes "/a",
  // then "/a/b", each with mode 0700, and failures are ignored.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

bool MakeFolder(const std::string& path, std::string* error) {
  // An existing name counts as success, whatever kind of entry it is.
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  *error = std::strerror(errno);
  return false;
}

}  // namespace platform
