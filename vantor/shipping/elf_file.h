// What a bundle needs to know of an executable or shared library (64-bit ELF): the libraries it needs,
// its own name, its library search paths and the symbol versions it needs from each library.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct ElfInfo {
  std::vector<std::string> needed;  // DT_NEEDED, in order
  std::string soname;               // DT_SONAME ("" when none)
  std::string rpath, runpath;       // DT_RPATH, DT_RUNPATH ("" when none)
  std::map<std::string, std::set<std::string>> version_needs;  // library -> versions ("GLIBC_2.34")
};

// Reads the file; false with `error` set when it is not a readable 64-bit little-endian ELF file.
bool ReadElfInfo(const std::string& path, ElfInfo* info, std::string* error);
bool ParseElfInfo(const std::string& bytes, ElfInfo* info, std::string* error);

// The highest version among the names that start with `prefix` and a digit ("GLIBC_" and "GLIBC_2.34"), "" when
// none, compared number by number (2.9 before 2.14).
std::string HighestVersion(const std::set<std::string>& versions, const std::string& prefix);
