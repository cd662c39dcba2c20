// Input streams: the bytes of a file (or of memory), read whole when opened, for the loaders.
// A stream on a missing or unreadable file is not open, and every loader given one returns null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class InputStream {
 public:
  explicit InputStream(const std::string& path);  // reads the whole file; not open when that fails
  static InputStream FromBytes(std::string name, std::vector<unsigned char> bytes);

  bool IsOpen() const { return open_; }
  const std::string& GetName() const { return name_; }  // the path, for messages

  const unsigned char* GetData() const { return bytes_.data(); }
  size_t GetSize() const { return bytes_.size(); }

  // Sequential reading for decoders: never past the end.
  size_t Read(void* destination, size_t count);  // the number of bytes copied
  bool Seek(int64_t position);                    // false (position unchanged) outside 0..size
  int64_t Tell() const { return static_cast<int64_t>(position_); }

 private:
  InputStream() = default;
  std::string name_;
  std::vector<unsigned char> bytes_;
  size_t position_ = 0;
  bool open_ = false;
};
