// Lines that hold code: LuaJIT lists them through jit.util (inspect.lua); Lua 5.1 gives the compiled
// chunk, whose line tables are read here.
#include "vantor/debugger/line_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

namespace {

// Walks a chunk made by string.dump from front to back, with pos_ as the only cursor; it keeps a
// reference to the bytes, so the string must outlive the reader, and Header must run before
// Function.
class DumpReader {
 public:
  explicit DumpReader(const std::string& bytes) : bytes_(bytes) {}

  bool Header() {
    static const unsigned char kHeader[] = {0x1b, 'L', 'u', 'a', 0x51, 0, 1};
    // Twelve bytes are needed because the sizes below are read from bytes 7 to 10 and reading
    // resumes at byte 12.
    if (bytes_.size() < 12 || std::memcmp(bytes_.data(), kHeader, sizeof kHeader) != 0) return false;
    int_size_ = static_cast<unsigned char>(bytes_[7]);
    size_t_size_ = static_cast<unsigned char>(bytes_[8]);
    instruction_size_ = static_cast<unsigned char>(bytes_[9]);
    number_size_ = static_cast<unsigned char>(bytes_[10]);
    pos_ = 12;
    // Only these sizes are accepted, so Integer never assembles more than eight bytes into its
    // 64-bit value.
    return int_size_ == 4 && (size_t_size_ == 4 || size_t_size_ == 8) && instruction_size_ == 4 &&
           (number_size_ == 4 || number_size_ == 8);
  }

  // Sections are read in the dump's own order; nested functions come before the parent's line
  // entries, so lines arrive unsorted and the caller sorts them. The depth limit bounds the
  // recursion on a malformed chunk.
  bool Function(std::vector<int>* lines, int depth) {
    if (depth > 200) return false;
    uint64_t count = 0;
    if (!SkipString() || !Skip(2 * 4 + 4)) return false;          // source, lines defined, four bytes
    if (!Count(&count) || !Skip(count * instruction_size_)) return false;  // code
    if (!Count(&count)) return false;                             // constants
    for (uint64_t i = 0; i < count; ++i) {
      if (pos_ >= bytes_.size()) return false;
      int type = static_cast<unsigned char>(bytes_[pos_++]);
      // Any other constant type byte fails, since its size would be unknown.
      bool ok = type == LUA_TNIL ? true
              : type == LUA_TBOOLEAN ? Skip(1)
              : type == LUA_TNUMBER ? Skip(number_size_)
              : type == LUA_TSTRING ? SkipString()
              : false;
      if (!ok) return false;
    }
    if (!Count(&count)) return false;  // nested functions
    for (uint64_t i = 0; i < count; ++i) {
      if (!Function(lines, depth + 1)) return false;
    }
    if (!Count(&count)) return false;  // line information: one line per instruction
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t line = 0;
      if (!Integer(int_size_, &line)) return false;
      // Zero and very large values are dropped rather than failing, which also keeps the cast to
      // int in range.
      if (line > 0 && line < (1u << 30)) lines->push_back(static_cast<int>(line));
    }
    if (!Count(&count)) return false;  // local names
    for (uint64_t i = 0; i < count; ++i) {
      if (!SkipString() || !Skip(2 * 4)) return false;
    }
    if (!Count(&count)) return false;  // upvalue names
    for (uint64_t i = 0; i < count; ++i) {
      if (!SkipString()) return false;
    }
    return true;
  }

 private:
  bool Integer(size_t size, uint64_t* value) {
    // Assembles the value little end first: bytes 05 01 00 00 give 261.
    if (bytes_.size() - pos_ < size || pos_ > bytes_.size()) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += size;
    *value = v;
    return true;
  }
  bool Count(uint64_t* count) {
    uint64_t value = 0;
    // A count above the chunk's length is rejected at once, so a value such as 4294967295 in a
    // 100-byte chunk fails before any loop starts.
    if (!Integer(int_size_, &value) || value > bytes_.size()) return false;  // each entry takes a byte at least
    *count = value;
    return true;
  }
  bool Skip(uint64_t size) {
    // Compares with the bytes left rather than adding to pos_, so a huge size cannot overflow.
    if (size > bytes_.size() - pos_) return false;
    pos_ += size;
    return true;
  }
  bool SkipString() {
    uint64_t size = 0;
    return Integer(size_t_size_, &size) && Skip(size);
  }

  const std::string& bytes_;
  size_t pos_ = 0;
  // Placeholders until Header overwrites them with the chunk's own sizes.
  size_t int_size_ = 4, size_t_size_ = 8, instruction_size_ = 4, number_size_ = 8;
};

}  // namespace

bool LinesFromLua51Dump(const std::string& dump, std::vector<int>* lines) {
  DumpReader reader(dump);
  // On failure, lines may keep the entries read before the error.
  lines->clear();
  if (!reader.Header() || !reader.Function(lines, 0)) return false;
  std::sort(lines->begin(), lines->end());
  // Lines read as {3, 1, 3} come out as {1, 3}.
  lines->erase(std::unique(lines->begin(), lines->end()), lines->end());
  return true;
}

bool ActiveLines(lua_State* L, const std::string& path, std::vector<int>* lines, std::string* why) {
  // Makes room for the table, the function, its argument and its two results.
  lua_checkstack(L, 10);
  int top = lua_gettop(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "holloway.debugger");
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    *why = "the debugger's helpers are not loaded";
    return false;
  }
  lua_getfield(L, -1, "active_lines");
  lua_pushlstring(L, path.data(), path.size());
  // The helper gives a table of lines, or a string: either a compiled chunk or the reason the file
  // failed to load.
  if (lua_pcall(L, 1, 2, 0) != 0) {
    *why = lua_isstring(L, -1) ? lua_tostring(L, -1) : "cannot read the file";
    lua_settop(L, top);
    return false;
  }
  lines->clear();
  bool ok = false;
  if (lua_istable(L, -2)) {
    // Reading stops at the first index whose value is not a number.
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -2, i);
      if (!lua_isnumber(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      lines->push_back(static_cast<int>(lua_tointeger(L, -1)));
      lua_pop(L, 1);
    }
    ok = true;
  } else if (lua_isstring(L, -1)) {
    size_t size = 0;
    const char* bytes = lua_tolstring(L, -1, &size);
    std::string text(bytes, size);
    // A chunk starts with these signature bytes; any other string is taken as the reason.
    if (text.compare(0, 4, "\x1bLua") == 0) {
      ok = LinesFromLua51Dump(text, lines);
      if (!ok) *why = "cannot read the compiled lines of " + path;
    } else {
      *why = text;  // why the file did not load
    }
  }
  // Every path restores the stack to its height on entry. When the result is neither a table nor a
  // string, false comes back with why unchanged.
  lua_settop(L, top);
  return ok;
}
