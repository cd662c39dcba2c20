// Writing a file through a temporary one beside it and a rename.
#include "quarn/safe_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<bool> write_failed{false};

}  // namespace

SafeFile::~SafeFile() { Abandon(); }

bool SafeFile::Open(const std::string& path, std::string* error, unsigned mode) {
  Abandon();
  path_ = path;
  // O_EXCL: a name that something else holds (a stale file, a link put there) is never opened.
  for (int attempt = 0; attempt < 100; ++attempt) {
    part_ = path + ".part-" + std::to_string(getpid());
    if (attempt > 0) part_ += "-" + std::to_string(attempt);
    int fd = open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    stream_ = fdopen(fd, "wb");
    if (stream_) return true;
    int saved = errno;
    close(fd);
    unlink(part_.c_str());
    errno = saved;
    break;
  }
  *error = std::strerror(errno);
  part_.clear();
  return false;
}

bool SafeFile::Commit(std::string* error) {
  if (!stream_) {
    *error = "the file was not open";
    return false;
  }
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  // A full disk may show only at the sync (delayed allocation), so the rename waits for it.
  ok = ok && fsync(fileno(stream_)) == 0;
  int saved = errno;
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  stream_ = nullptr;
  if (ok && std::rename(part_.c_str(), path_.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(part_.c_str());
    *error = std::strerror(saved != 0 ? saved : EIO);
  }
  part_.clear();
  return ok;
}

void SafeFile::Abandon() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!part_.empty()) unlink(part_.c_str());
  part_.clear();
}

bool WriteFileWhole(const std::string& path, const std::string& contents, std::string* error, unsigned mode) {
  SafeFile file;
  if (!file.Open(path, error, mode)) return false;
  if (std::fwrite(contents.data(), 1, contents.size(), file.stream()) != contents.size()) {
    *error = std::strerror(errno);
    file.Abandon();
    return false;
  }
  return file.Commit(error);
}

void NoteWriteFailure() { write_failed = true; }
bool AnyWriteFailed() { return write_failed; }
