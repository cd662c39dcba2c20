// The Linux folder watch's own helper, shown for its tests: which directory entries are folders to watch.
#pragma once

#include <string>

namespace platform {

// Whether the directory entry `name` of `folder`, of type `type` (a dirent d_type), is a folder to
// watch: a real folder (not a link to one), asking the file system when the entry's type is unknown.
bool IsFolderEntry(const std::string& folder, const char* name, unsigned char type);

}  // namespace platform
