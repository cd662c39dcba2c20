// The enumerant table of `gl` and its index, kept together: the rows come from gl_enums.inc, and hash indexes
// built from them at compile time answer both lookups (name to value, value to first name) exactly as a
// first-match scan of the rows would. Also the conversion of a name argument, comma lists included.
#include "gl_support.h"

#include <cstring>

namespace glscript {

// ---- The enumerant table ------------------------------------------------------------------------------

namespace {

constexpr int32_t EnumValue(unsigned long long value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

constexpr GlEnumEntry GlEnumTable[kGlEnumCount + 1] = {
#define GLENUM(name) {#name, EnumValue(GL_##name)},
#define GLENUM_VALUE(name, value) {#name, EnumValue(value)},
#include "gl_enums.inc"
#undef GLENUM
#undef GLENUM_VALUE
    {nullptr, 0},
};

namespace {

constexpr int CountRows() {
  int n = 0;
  while (GlEnumTable[n].name != nullptr) ++n;
  return n;
}
static_assert(CountRows() == kGlEnumCount, "the enumerant list must hold exactly kGlEnumCount rows");

// Both lookups go through open-addressing hash indexes built at compile time from the table. Each slot
// holds a row number plus one (0: empty). The name index holds every row (names are unique); the value
// index holds the first row of each value, so both answer exactly as a first-match scan of the table does.
constexpr size_t kNameSlots = 2048;
constexpr size_t kValueSlots = 1024;

constexpr size_t NameLength(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

constexpr uint32_t HashName(const char* s, size_t n) {  // FNV-1a
  uint32_t h = 2166136261u;
  for (size_t k = 0; k < n; ++k) h = (h ^ static_cast<uint8_t>(s[k])) * 16777619u;
  return h;
}

constexpr uint32_t HashValue(int32_t v) { return (static_cast<uint32_t>(v) * 2654435761u) >> 22; }  // 10 bits

constexpr bool SameName(const char* a, const char* b) {
  size_t k = 0;
  for (; a[k] != '\0' && a[k] == b[k]; ++k) {
  }
  return a[k] == b[k];
}

struct EnumIndex {
  uint16_t name_slot[kNameSlots] = {};
  uint16_t value_slot[kValueSlots] = {};
  uint8_t name_length[kGlEnumCount] = {};
  bool names_unique = true;
};

constexpr EnumIndex BuildIndex() {
  EnumIndex ix;
  for (int row = 0; row < kGlEnumCount; ++row) {
    const GlEnumEntry& e = GlEnumTable[row];
    const size_t length = NameLength(e.name);
    ix.name_length[row] = static_cast<uint8_t>(length);
    size_t slot = HashName(e.name, length) & (kNameSlots - 1);
    while (ix.name_slot[slot] != 0) {
      if (SameName(GlEnumTable[ix.name_slot[slot] - 1].name, e.name)) ix.names_unique = false;
      slot = (slot + 1) & (kNameSlots - 1);
    }
    ix.name_slot[slot] = static_cast<uint16_t>(row + 1);

    slot = HashValue(e.value);
    bool seen = false;
    while (ix.value_slot[slot] != 0 && !seen) {
      seen = GlEnumTable[ix.value_slot[slot] - 1].value == e.value;
      slot = (slot + 1) & (kValueSlots - 1);
    }
    if (!seen) ix.value_slot[slot] = static_cast<uint16_t>(row + 1);
  }
  return ix;
}

constexpr EnumIndex kIndex = BuildIndex();
static_assert(kIndex.names_unique, "every enumerant name occurs once");
static_assert(EnumValue(0xFFFFFFFE) == EnumUnknown, "EnumUnknown is 0xFFFFFFFE");

}  // namespace

namespace {

bool SameBytes(const char* name, const char* text, size_t length) {
  if (length > 16) return std::memcmp(name, text, length) == 0;
  size_t k = 0;  // short names, the usual ones, compare faster without a call
  while (k < length && name[k] == text[k]) ++k;
  return k == length;
}

// The row named exactly text[0..length), or -1.
int FindRow(const char* text, size_t length) {
  if (length == 0 || length > 255) return -1;
  for (size_t slot = HashName(text, length) & (kNameSlots - 1); kIndex.name_slot[slot] != 0;
       slot = (slot + 1) & (kNameSlots - 1)) {
    const int row = kIndex.name_slot[slot] - 1;
    if (kIndex.name_length[row] == length && SameBytes(GlEnumTable[row].name, text, length)) return row;
  }
  return -1;
}

// Scripts pass the same few name strings over and over, and the script VM keeps one copy of each
// string: remembering which row a string's bytes named last time skips hashing it again. A hit is
// still compared byte by byte, so a string that reuses freed memory is looked up afresh.
struct NameCacheEntry {
  const char* text = nullptr;
  int row = 0;
};
NameCacheEntry name_cache[64];

int32_t LookupCached(const char* text, size_t length) {
  NameCacheEntry& entry = name_cache[(reinterpret_cast<uintptr_t>(text) >> 4) & 63];
  if (entry.text == text && kIndex.name_length[entry.row] == length &&
      SameBytes(GlEnumTable[entry.row].name, text, length)) {
    return GlEnumTable[entry.row].value;
  }
  const int row = FindRow(text, length);
  if (row < 0) return EnumUnknown;
  entry.text = text;
  entry.row = row;
  return GlEnumTable[row].value;
}

}  // namespace

int32_t LookupGlEnum(const char* text, size_t length) {
  const int row = FindRow(text, length);
  return row < 0 ? EnumUnknown : GlEnumTable[row].value;
}

const char* GlEnumName(int32_t value) {
  for (size_t slot = HashValue(value); kIndex.value_slot[slot] != 0; slot = (slot + 1) & (kValueSlots - 1)) {
    const GlEnumEntry& e = GlEnumTable[kIndex.value_slot[slot] - 1];
    if (e.value == value) return e.name;
  }
  return nullptr;
}

int32_t ReadGlEnum(lua_State* L, int index) {
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);  // a number becomes its string form
  if (text == nullptr) return EnumUnknown;
  // The common case: a single name.
  if (std::memchr(text, ',', length) == nullptr) {
    const int32_t value = LookupCached(text, length);
    if (value == EnumUnknown) NoteNameFault(index);
    return value;
  }
  // Every comma-separated segment but the last is ORed in when it names something and skipped otherwise;
  // the last decides: its value joins the others, or, naming nothing, leaves them (EnumUnknown if none).
  uint32_t bits = 0;
  const char* end = text + length;
  const char* segment = text;
  for (const char* comma; (comma = static_cast<const char*>(std::memchr(segment, ',', end - segment))) != nullptr;
       segment = comma + 1) {
    const int32_t v = LookupGlEnum(segment, comma - segment);
    if (v != EnumUnknown) bits |= static_cast<uint32_t>(v);
  }
  const int32_t last = LookupGlEnum(segment, end - segment);
  if (last != EnumUnknown) return static_cast<int32_t>(bits | static_cast<uint32_t>(last));
  if (bits != 0) return static_cast<int32_t>(bits);
  NoteNameFault(index);
  return EnumUnknown;
}

}  // namespace glscript
