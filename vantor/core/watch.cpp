// Folder watching on inotify.
#include "vantor/core/watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "quarn/log.h"

namespace {
// Written, modified, created, deleted and moved-in or moved-out entries.
const uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
}

FolderWatch::FolderWatch(const std::vector<std::string>& folders) {
  // Non-blocking, so the read loop in ReadEvents ends when the queue is empty. On failure fd_
  // stays negative and Poll always returns false.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    Logf("Cannot watch the game's folders for saved files (%s); press F12 to reload", std::strerror(errno));
    return;
  }
  for (const std::string& folder : folders) AddTree(folder);
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatch::AddTree(const std::string& folder) {
  // IN_ONLYDIR makes this fail for anything but a folder. Subfolders are then added recursively,
  // skipping entries whose names start with a dot.
  int wd = inotify_add_watch(fd_, folder.c_str(), kEvents | IN_ONLYDIR);
  if (wd < 0) return;  // a folder the game does not have
  folders_[wd] = folder;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_type != DT_DIR || entry->d_name[0] == '.') continue;
    AddTree(folder + "/" + entry->d_name);
  }
  closedir(dir);
}

void FolderWatch::ReadEvents(int now_ms) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    // Reads until the queue is empty (read fails) or closed (0).
    ssize_t length = read(fd_, buffer, sizeof(buffer));
    if (length <= 0) return;
    for (char* p = buffer; p < buffer + length;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
      // Advances past the header and its name before any skip below, so the next event is found.
      p += sizeof(inotify_event) + event->len;
      auto folder = folders_.find(event->wd);
      // An event with no name is about the watched folder itself and is ignored.
      if (folder == folders_.end() || event->len == 0) continue;
      std::string path = folder->second + "/" + event->name;
      if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) AddTree(path);
      last_path_ = path;
      last_change_ms_ = now_ms;
    }
  }
}

bool FolderWatch::Poll(int now_ms, int quiet_ms) {
  if (fd_ < 0) return false;
  ReadEvents(now_ms);
  // A change at 1000 ms with quiet_ms 150 gives false at 1100 and true at 1150; resetting to -1
  // reports that burst only once.
  if (last_change_ms_ < 0 || now_ms - last_change_ms_ < quiet_ms) return false;
  last_change_ms_ = -1;
  return true;
}
