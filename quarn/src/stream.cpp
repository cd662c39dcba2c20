// Input streams: whole-file reads into memory, with bounded sequential reading for the decoders.
#include "quarn/stream.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

// When the file cannot be opened, read or held in memory, the stream keeps empty bytes and open_
// stays false; a partly read file is never kept.
InputStream::InputStream(const std::string& path) : name_(path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  unsigned char chunk[65536];
  size_t got;
  bool failed = false;
  try {
    struct stat info;  // the whole file in one allocation, not grown chunk by chunk
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0) bytes_.reserve(static_cast<size_t>(info.st_size));
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes_.insert(bytes_.end(), chunk, chunk + got);
  } catch (const std::bad_alloc&) {
    // Both the reserve and the growing insert can throw here; either way the partial bytes are
    // cleared below.
    failed = true;
  }
  // A read error ends the loop just as end of file does, so ferror is what tells the two apart.
  failed = failed || std::ferror(file);
  std::fclose(file);
  if (failed) {
    bytes_.clear();
    return;
  }
  open_ = true;
}

InputStream InputStream::FromBytes(std::string name, std::vector<unsigned char> bytes) {
  InputStream stream;
  stream.name_ = std::move(name);
  stream.bytes_ = std::move(bytes);
  stream.open_ = true;
  return stream;
}

// Count is clamped to the bytes left, so at the end it returns 0. The subtraction relies on
// position_ never passing the size, which Seek keeps.
size_t InputStream::Read(void* destination, size_t count) {
  size_t left = bytes_.size() - position_;
  if (count > left) count = left;
  if (count) std::memcpy(destination, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

bool InputStream::Seek(int64_t position) {
  // The end itself (position equal to the size) is allowed; on failure the position is unchanged.
  if (position < 0 || static_cast<uint64_t>(position) > bytes_.size()) return false;
  position_ = static_cast<size_t>(position);
  return true;
}
