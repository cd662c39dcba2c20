#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace assetgen {

// The process id in the temporary name keeps two builds writing the same folder from sharing a file.
PendingFile::PendingFile(std::string path)
    : path_(std::move(path)), temp_(path_ + ".part-" + std::to_string(static_cast<long>(getpid()))) {}

PendingFile::~PendingFile() {
  if (!committed_) std::remove(temp_.c_str());
}

void PendingFile::Commit() {
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    throw std::runtime_error(WriteError(path_, std::strerror(errno)));
  }
  committed_ = true;
}

std::string WriteError(const std::string& path, const std::string& reason) {
  return "cannot write '" + path + "': " + reason;
}

}  // namespace assetgen
