// Writing outputs safely: each file is written beside its final name and renamed into place only when complete,
// so a failed run never leaves a truncated asset behind.
#pragma once

#include <string>
#include <utility>

namespace assetgen {

class PendingFile {
 public:
  explicit PendingFile(std::string path);
  ~PendingFile();  // removes the partial file unless committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& temp_path() const { return temp_; }
  const std::string& path() const { return path_; }
  // Renames the finished file to its final name; throws std::runtime_error naming the file.
  void Commit();

 private:
  std::string path_, temp_;
  bool committed_ = false;
};

// "cannot write 'path': reason", the message every write failure carries.
std::string WriteError(const std::string& path, const std::string& reason);

}  // namespace assetgen
