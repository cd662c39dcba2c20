// Watching folders for saved files (inotify): every folder under the given ones, also folders made
// later, for files written, made, moved or deleted. Reports each burst of changes once. A watched folder
// that is deleted and made again (some editors and `git checkout` do that) is watched again; when the
// system's queue of changes overflows, everything counts as changed and every folder is watched anew.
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
  void WatchParents();
  void ForgetTree(const std::string& folder);
  void ReadEvents(int now_ms);
  void Changed(const std::string& path, int now_ms);

  int fd_ = -1;
  std::vector<std::string> roots_;       // the folders given
  std::map<int, std::string> folders_;   // watch descriptor to folder path
  std::map<int, std::string> parents_;   // watch descriptor to a root's parent folder
  int last_change_ms_ = -1;              // -1: nothing pending
  std::string last_path_;
};

// Whether the directory entry `name` of `folder`, of type `type` (a dirent d_type), is a folder to
// watch: a real folder (not a link to one), asking the file system when the entry's type is unknown.
bool IsFolderEntry(const std::string& folder, const char* name, unsigned char type);
