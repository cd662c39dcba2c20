// Folder watching on inotify.
#include "vantor/platform/linux/watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "quarn/log.h"
#include "vantor/platform/platform.h"

namespace platform {

namespace {
// Events asked for in each watched folder: a file written and closed or modified, an entry made or
// deleted, or moved in or out.
const uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
// In a root's parent: the root made, moved in, moved away or deleted.
const uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// "a/b" gives "a", "/a" gives "/", and a name without a slash gives ".".
std::string ParentOf(const std::string& folder) {
  size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string BaseName(const std::string& folder) {
  size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// "/g/a/b" and "/g/a" are under "/g/a"; "/g/ab" is not, as the next character must be a slash.
bool IsUnder(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

}  // namespace

struct FolderWatch::Native {
  explicit Native(const std::vector<std::string>& folders);
  ~Native();
  bool Poll(int now_ms, int quiet_ms);
  void AddTree(const std::string& folder);
  void WatchParents();
  void ForgetTree(const std::string& folder);
  void ReadEvents(int now_ms);
  void Changed(const std::string& path, int now_ms);

  // Stays -1 when inotify could not be opened; Poll then always returns false.
  int fd_ = -1;
  std::vector<std::string> roots_;       // the folders given
  std::map<int, std::string> folders_;   // watch descriptor to folder path
  std::map<int, std::string> parents_;   // watch descriptor to a root's parent folder
  // The time of the latest change; Poll clears it once the quiet period has passed.
  int last_change_ms_ = -1;              // -1: nothing pending
  std::string last_path_;
};

bool IsFolderEntry(const std::string& folder, const char* name, unsigned char type) {
  // Names starting with a dot are skipped: ".", ".." and hidden folders.
  if (name[0] == '.') return false;
  if (type == DT_DIR) return true;
  // DT_UNKNOWN comes from file systems that don't report the type; lstat then decides, so a link
  // to a folder is not followed.
  if (type != DT_UNKNOWN) return false;
  struct stat info;
  return lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FolderWatch::Native::Native(const std::vector<std::string>& folders) : roots_(folders) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    Logf("Cannot watch the game's folders for saved files (%s); press F12 to reload", std::strerror(errno));
    return;
  }
  // Parents are watched first, so a root that does not exist yet is picked up when it is made.
  WatchParents();
  for (const std::string& folder : roots_) AddTree(folder);
}

FolderWatch::Native::~Native() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatch::Native::WatchParents() {
  for (const std::string& root : roots_) {
    int wd = inotify_add_watch(fd_, ParentOf(root).c_str(), kParentEvents | IN_ONLYDIR);
    if (wd >= 0) parents_[wd] = ParentOf(root);
  }
}

void FolderWatch::Native::AddTree(const std::string& folder) {
  // For a folder already watched, inotify returns its existing descriptor, so adding a tree again
  // leaves one entry per folder.
  int wd = inotify_add_watch(fd_, folder.c_str(), kEvents | IN_ONLYDIR);
  if (wd < 0) return;  // a folder the game does not have
  folders_[wd] = folder;
  // The watch comes before the listing, so a subfolder made while listing is still reported by an
  // event if readdir misses it.
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (IsFolderEntry(folder, entry->d_name, entry->d_type)) AddTree(folder + "/" + entry->d_name);
  }
  closedir(dir);
}

// Stops watching a folder that moved away under its old name (its watches would name the wrong paths).
void FolderWatch::Native::ForgetTree(const std::string& folder) {
  // Removes the folder and every watched folder beneath it, matched by path.
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (IsUnder(it->second, folder)) {
      inotify_rm_watch(fd_, it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

void FolderWatch::Native::Changed(const std::string& path, int now_ms) {
  // Only the latest path is kept, and each change restarts the quiet period.
  last_path_ = path;
  last_change_ms_ = now_ms;
}

void FolderWatch::Native::ReadEvents(int now_ms) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    // The descriptor is non-blocking, so a drained queue ends the loop with a failed read instead
    // of waiting.
    ssize_t length = read(fd_, buffer, sizeof(buffer));
    if (length <= 0) return;
    for (char* p = buffer; p < buffer + length;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
      // Each record is a header followed by len bytes of name; the next record starts right after.
      p += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        // Changes were lost, folders made among them too: everything counts as changed, watched anew.
        for (const std::string& root : roots_) AddTree(root);
        Changed(roots_.empty() ? std::string() : roots_.front() + "/ (too many changes to list)", now_ms);
        continue;
      }
      if (event->mask & IN_IGNORED) {  // the folder is gone (deleted, or its file system unmounted)
        folders_.erase(event->wd);
        continue;
      }
      auto parent = parents_.find(event->wd);
      if (parent != parents_.end()) {
        // Only named folder entries can be a root.
        if (event->len == 0 || !(event->mask & IN_ISDIR)) continue;
        for (const std::string& root : roots_) {
          if (ParentOf(root) != parent->second || BaseName(root) != event->name) continue;
          if (event->mask & (IN_CREATE | IN_MOVED_TO)) AddTree(root);  // back again
          // Its old watches are dropped; a move back in arrives as IN_MOVED_TO and is watched
          // anew.
          if (event->mask & IN_MOVED_FROM) ForgetTree(root);
          Changed(root, now_ms);
        }
        continue;
      }
      auto folder = folders_.find(event->wd);
      // Events for folders already forgotten, or without a name, are dropped.
      if (folder == folders_.end() || event->len == 0) continue;
      std::string path = folder->second + "/" + event->name;
      // A new or moved-in folder is watched together with everything already inside it.
      if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) AddTree(path);
      if ((event->mask & IN_ISDIR) && (event->mask & IN_MOVED_FROM)) ForgetTree(path);
      Changed(path, now_ms);
    }
  }
}

bool FolderWatch::Native::Poll(int now_ms, int quiet_ms) {
  if (fd_ < 0) return false;
  ReadEvents(now_ms);
  // Example: a change at 1000 with quiet_ms 500 gives false at 1300 and true at 1500; a further
  // change at 1400 would move that to 1900. True comes once per burst.
  if (last_change_ms_ < 0 || now_ms - last_change_ms_ < quiet_ms) return false;
  last_change_ms_ = -1;
  return true;
}

FolderWatch::FolderWatch(const std::vector<std::string>& folders) : native_(std::make_unique<Native>(folders)) {}
FolderWatch::~FolderWatch() = default;
bool FolderWatch::Poll(int now_ms, int quiet_ms) { return native_->Poll(now_ms, quiet_ms); }
// The path of the latest change, kept after Poll returns true; empty until the first change.
const std::string& FolderWatch::LastChange() const { return native_->last_path_; }

}  // namespace platform
