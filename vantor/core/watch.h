// Watching folders for saved files (inotify): every folder under the given ones, also folders made
// later, for files written, made, moved or deleted. Reports each burst of changes once.
#pragma once

#include <map>
#include <string>
#include <vector>

class FolderWatch {
 public:
  explicit FolderWatch(const std::vector<std::string>& folders);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True once per burst: when something changed and then nothing more for `quiet_ms` (editors write
  // a file in several steps). Never blocks. `now_ms` is a monotonic clock.
  bool Poll(int now_ms, int quiet_ms = 150);
  // The last file that changed, relative to the watched folder's parent (for the log line).
  const std::string& LastChange() const { return last_path_; }

 private:
  void AddTree(const std::string& folder);
  void ReadEvents(int now_ms);

  int fd_ = -1;
  std::map<int, std::string> folders_;  // watch descriptor to folder path
  int last_change_ms_ = -1;             // -1: nothing pending
  std::string last_path_;
};
