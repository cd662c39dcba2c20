// Reading the dynamic section and the needed symbol versions of a 64-bit ELF file.
#include "vantor/shipping/elf_file.h"

#include <elf.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A copy of a structure at `offset` of the bytes, when it lies wholly inside them.
template <typename T>
bool At(const std::string& bytes, std::uint64_t offset, T* out) {
  // The offset is tested first and then compared with the bytes left, so a huge offset read from
  // the file cannot overflow offset + sizeof(T). Example: with 100 bytes, offset 96 and an 8-byte
  // T, only 4 bytes remain, so the result is false.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(out, bytes.data() + offset, sizeof(T));
  return true;
}

// The zero-terminated string at `index` of the string table section, "" when outside it.
std::string StringAt(const std::string& bytes, const Elf64_Shdr& table, std::uint64_t index) {
  // The table must lie inside the bytes, and the index inside the table. strnlen is capped at the
  // table's end, so a string with no terminating zero stops there.
  if (table.sh_offset > bytes.size() || index >= table.sh_size || table.sh_size > bytes.size() - table.sh_offset)
    return std::string();
  const char* start = bytes.data() + table.sh_offset + index;
  std::size_t limit = table.sh_size - index;
  return std::string(start, strnlen(start, limit));
}

std::vector<int> VersionNumbers(const std::string& version) {
  std::vector<int> numbers;
  std::istringstream parts(version);
  std::string part;
  while (std::getline(parts, part, '.')) numbers.push_back(std::atoi(part.c_str()));
  return numbers;
}

}  // namespace

bool ParseElfInfo(const std::string& bytes, ElfInfo* info, std::string* error) {
  *info = ElfInfo();
  Elf64_Ehdr header;
  if (!At(bytes, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    *error = "not an ELF file";
    return false;
  }
  // Only this layout is accepted because the file's bytes are copied straight into the Elf64
  // structures.
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
    *error = "not a 64-bit little-endian ELF file";
    return false;
  }
  // Headers are read at a stride of sizeof(Elf64_Shdr), so any other entry size would misread
  // every header after the first.
  if (header.e_shentsize != sizeof(Elf64_Shdr)) {
    *error = "unexpected section header size";
    return false;
  }
  // A file with no section headers gives an empty ElfInfo and true.
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!At(bytes, header.e_shoff + i * sizeof(Elf64_Shdr), &sections[i])) {
      *error = "the section headers lie outside the file";
      return false;
    }
  }
  for (const Elf64_Shdr& section : sections) {
    // Both kinds of section read their names from the string table that sh_link names. A section
    // whose link is out of range is skipped rather than failing the file.
    if (section.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    if (section.sh_type == SHT_DYNAMIC) {
      for (std::uint64_t offset = 0; offset + sizeof(Elf64_Dyn) <= section.sh_size; offset += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        if (!At(bytes, section.sh_offset + offset, &entry)) {
          *error = "the dynamic section lies outside the file";
          return false;
        }
        // DT_NULL ends the entries even when the section has room for more.
        if (entry.d_tag == DT_NULL) break;
        // An offset outside the string table gives "", which is still added to the list.
        if (entry.d_tag == DT_NEEDED) info->needed.push_back(StringAt(bytes, strings, entry.d_un.d_val));
        if (entry.d_tag == DT_SONAME) info->soname = StringAt(bytes, strings, entry.d_un.d_val);
        if (entry.d_tag == DT_RPATH) info->rpath = StringAt(bytes, strings, entry.d_un.d_val);
        if (entry.d_tag == DT_RUNPATH) info->runpath = StringAt(bytes, strings, entry.d_un.d_val);
      }
    } else if (section.sh_type == SHT_GNU_verneed) {
      std::uint64_t offset = section.sh_offset;
      // sh_info counts the Verneed entries. Each vn_next is relative to its own entry, and 0 ends
      // the chain early.
      for (std::uint64_t i = 0; i < section.sh_info; ++i) {
        Elf64_Verneed need;
        if (!At(bytes, offset, &need)) {
          *error = "the version needs lie outside the file";
          return false;
        }
        // The map entry is created even when the library has no aux entries, so such a library
        // appears with an empty set.
        std::set<std::string>& versions = info->version_needs[StringAt(bytes, strings, need.vn_file)];
        // vn_aux is relative to this Verneed entry, and each vna_next is relative to the Vernaux
        // before it.
        std::uint64_t aux_offset = offset + need.vn_aux;
        for (int j = 0; j < need.vn_cnt; ++j) {
          Elf64_Vernaux aux;
          if (!At(bytes, aux_offset, &aux)) {
            *error = "the version needs lie outside the file";
            return false;
          }
          versions.insert(StringAt(bytes, strings, aux.vna_name));
          if (aux.vna_next == 0) break;
          aux_offset += aux.vna_next;
        }
        if (need.vn_next == 0) break;
        offset += need.vn_next;
      }
    }
  }
  return true;
}

bool ReadElfInfo(const std::string& path, ElfInfo* info, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::string("cannot read it: ") + std::strerror(errno);
    return false;
  }
  std::stringstream bytes;
  // The whole file is read into memory and parsed from there.
  bytes << in.rdbuf();
  return ParseElfInfo(bytes.str(), info, error);
}

std::string HighestVersion(const std::set<std::string>& versions, const std::string& prefix) {
  const std::size_t n = prefix.size();
  std::string best;
  for (const std::string& version : versions) {
    // Skips names without the prefix, the prefix alone, and names where no digit follows it, such
    // as "GLIBC_PRIVATE".
    if (version.compare(0, n, prefix) != 0 || version.size() == n || !std::isdigit((unsigned char)version[n])) continue;
    // Example: GLIBC_2.9 and GLIBC_2.14 give {2, 9} and {2, 14}. Vectors compare element by
    // element, so GLIBC_2.14 wins, though it sorts first as text. Equal numbers keep the earlier
    // name.
    if (best.empty() || VersionNumbers(version.substr(n)) > VersionNumbers(best.substr(n))) best = version;
  }
  return best;
}
