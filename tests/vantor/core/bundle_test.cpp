// Making bundles: what ldd and dpkg say, which libraries stay with the system, reading ELF files, an
// earlier bundle's list of its files and what else its folder holds, the files of the build left out.
#include "vantor/shipping/bundle.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vantor/shipping/bundled.h"
#include "vantor/shipping/elf_file.h"

namespace {

using Libraries = std::vector<std::pair<std::string, std::string>>;

// Each line with "=>" gives its library's name and path. Lines without it, the vdso and the loader
// named by its own path, give nothing, and neither does ldd's warning. "/opt/my
// game/lib/libogg.so.0" is kept whole despite its blank, and "not found" becomes an empty path, so
// libopenal.so.1 is still listed.
TEST(Bundle, LddOutputGivesEachLibrarysPath) {
  const std::string output =
      "\tlinux-vdso.so.1 (0x00007ffd1d5f2000)\n"
      "\tlibSDL2-2.0.so.0 => /lib/x86_64-linux-gnu/libSDL2-2.0.so.0 (0x00007f7aadbf4000)\n"
      "\tlibogg.so.0 => /opt/my game/lib/libogg.so.0 (0x00007f7aacd68000)\n"
      "\tlibopenal.so.1 => not found\n"
      "\t/lib64/ld-linux-x86-64.so.2 (0x00007f7aadfa9000)\n"
      "ldd: warning: you do not have execution permission for `x'\n";
  EXPECT_EQ(ParseLddOutput(output), (Libraries{{"libSDL2-2.0.so.0", "/lib/x86_64-linux-gnu/libSDL2-2.0.so.0"},
                                               {"libogg.so.0", "/opt/my game/lib/libogg.so.0"},
                                               {"libopenal.so.1", ""}}));
}

// The package is the name before its architecture suffix, so "libsdl2-2.0-0:amd64: ..." gives
// "libsdl2-2.0-0". A line naming two packages gives the first. A diversion note, a dpkg-query
// error and an empty line each give an empty string.
TEST(Bundle, DpkgLineGivesThePackage) {
  const std::pair<std::string, std::string> cases[] = {
      {"libsdl2-2.0-0:amd64: /usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", "libsdl2-2.0-0"},
      {"zlib1g: /lib/x86_64-linux-gnu/libz.so.1", "zlib1g"},
      {"libc6:amd64, libc6:i386: /usr/share/doc/libc6", "libc6"},
      {"diversion by dash from: /bin/sh", ""},
      {"dpkg-query: no path found matching pattern /x", ""},
      {"", ""},
  };
  for (const auto& [line, package] : cases) EXPECT_EQ(PackageOfDpkgLine(line), package) << line;
}

// The first list must stay with the system: the C library and loader, GL, X11 and Wayland clients,
// ALSA and PulseAudio, DRM and the C++ runtime. The second list (SDL, audio, image, font and
// compression libraries) must not.
TEST(Bundle, DesktopLibrariesStayWithTheSystem) {
  for (const char* name : {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2", "libGL.so.1", "libOpenGL.so.0",
                           "libGLdispatch.so.0", "libX11.so.6", "libXss.so.1", "libxcb.so.1", "libwayland-client.so.0",
                           "libasound.so.2", "libpulse.so.0", "libpulsecommon-16.1.so", "libdrm.so.2", "libgbm.so.1",
                           "libstdc++.so.6", "libgcc_s.so.1"})
    EXPECT_TRUE(IsDesktopLibrary(name)) << name;
  for (const char* name : {"libSDL2-2.0.so.0", "libopenal.so.1", "libsndfile.so.1", "libvorbis.so.0", "libogg.so.0",
                           "libFLAC.so.12", "libfreetype.so.6", "libpng16.so.16", "libz.so.1", "libdecor-0.so.0", "libsamplerate.so.0", "libmpg123.so.0"})
    EXPECT_FALSE(IsDesktopLibrary(name)) << name;
}

// Versions compare by number, not as text. "GLIBC_2.34" beats "GLIBC_2.4" because 34 > 4, and
// "GLIBCXX_3.4.29" beats "GLIBCXX_3.4.9". "GLIBC_2.3.4" beats "GLIBC_2.3" as the longer of two
// equal starts. "GLIBC_PRIVATE", last as text, is passed over. Only names with the prefix count,
// and none gives "".
TEST(Bundle, VersionsCompareNumberByNumber) {
  const std::set<std::string> needs = {"GLIBC_2.2.5", "GLIBC_2.34", "GLIBC_2.4", "GLIBCXX_3.4.9", "GLIBCXX_3.4.29",
                                       "GLIBC_PRIVATE", "CXXABI_1.3"};
  EXPECT_EQ(HighestVersion(needs, "GLIBC_"), "GLIBC_2.34");
  EXPECT_EQ(HighestVersion(needs, "GLIBCXX_"), "GLIBCXX_3.4.29");
  EXPECT_EQ(HighestVersion({"GLIBC_2.9", "GLIBC_2.14"}, "GLIBC_"), "GLIBC_2.14");
  EXPECT_EQ(HighestVersion({"GLIBC_2.3", "GLIBC_2.3.4"}, "GLIBC_"), "GLIBC_2.3.4");
  EXPECT_EQ(HighestVersion({"GCC_3.0", "CXXABI_1.3"}, "GLIBC_"), "");
}

// Reads the whole file as bytes; the size check in the broken-file test stops that test if this
// read yielded too little.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(Bundle, TheHostsElfFileNamesItsLibrariesAndItsLibraryPath) {
  ElfInfo info;
  std::string error;
  ASSERT_TRUE(ReadElfInfo(HOLLOWAY_PATH, &info, &error)) << error;
  for (const char* name : {"libSDL2-2.0.so.0", "libopenal.so.1", "libsndfile.so.1", "libc.so.6"})
    EXPECT_NE(std::find(info.needed.begin(), info.needed.end(), name), info.needed.end()) << name;
#ifndef __SANITIZE_ADDRESS__  // (an AddressSanitizer build keeps the shared C++ runtime: cmake/Bundle.cmake)
  // The C++ runtime is linked in (the system's libstdc++ asks for a newer glibc than older desktops have),
  // and nothing it names needs a glibc after 2.34.
  EXPECT_EQ(std::find(info.needed.begin(), info.needed.end(), "libstdc++.so.6"), info.needed.end());
  // The larger of libc's highest GLIBC need and "GLIBC_2.34" must be 2.34 itself. A need of
  // GLIBC_2.35 would make the outer call return "GLIBC_2.35" and fail.
  EXPECT_EQ(HighestVersion({HighestVersion(info.version_needs["libc.so.6"], "GLIBC_"), "GLIBC_2.34"}, "GLIBC_"), "GLIBC_2.34");
#endif
  EXPECT_EQ(info.rpath, "$ORIGIN/lib");  // an RPATH, which the libraries' own needs use too
  EXPECT_EQ(info.runpath, "");
  EXPECT_TRUE(info.version_needs["libc.so.6"].count("GLIBC_2.2.5"));
  // Comparing the first 8 characters with "GLIBC_2." is nonzero for an empty result, so this also
  // requires that some GLIBC need exists.
  EXPECT_EQ(HighestVersion(info.version_needs["libc.so.6"], "GLIBC_").compare(0, 8, "GLIBC_2."), 0);
}

// Each broken copy starts from the real file's bytes and changes one thing, so each refusal comes
// from that change alone.
TEST(Bundle, BrokenElfFilesAreRefusedNotRead) {
  const std::string whole = ReadAll(HOLLOWAY_PATH);
  ASSERT_GT(whole.size(), 4096u);
  ElfInfo info;
  std::string error;
  EXPECT_FALSE(ParseElfInfo("#!/bin/sh\n", &info, &error));
  EXPECT_EQ(error, "not an ELF file");
  EXPECT_FALSE(ParseElfInfo(whole.substr(0, 10), &info, &error));
  std::string class32 = whole;
  class32[4] = 1;  // ELFCLASS32
  EXPECT_FALSE(ParseElfInfo(class32, &info, &error));
  EXPECT_EQ(error, "not a 64-bit little-endian ELF file");
  // Cut short: the section headers (at the end of the file) are missing, and nothing is read past the end.
  for (std::size_t size : {64ul, 4096ul, whole.size() / 2, whole.size() - 1})
    EXPECT_FALSE(ParseElfInfo(whole.substr(0, size), &info, &error)) << size;
  // Section headers that point past the end.
  std::string far = whole;
  far[0x2d] = 1;  // e_shoff grows by 2^40
  EXPECT_FALSE(ParseElfInfo(far, &info, &error));
  EXPECT_EQ(error, "the section headers lie outside the file");
}

// Lines starting with "#", name= lines and blank lines are skipped, and paths keep their blanks. A
// second call with no file= lines leaves the list empty, so the output is replaced, not appended
// to. These paths are refused: empty, absolute, ending in "/", or holding a "..", "." or empty
// part. Any key other than name and file is refused too.
TEST(Bundle, AnEarlierBundlesListIsReadAndNeverLeavesItsFolder) {
  std::vector<std::string> files;
  std::string why;
  ASSERT_TRUE(ParseBundleFileList("# made by\nname=game\nfile=game\nfile=lib/libz.so.1\n\nfile=data/a b.png\n", &files, &why));
  EXPECT_EQ(files, (std::vector<std::string>{"game", "lib/libz.so.1", "data/a b.png"}));
  ASSERT_TRUE(ParseBundleFileList("# made by\nname=game\n", &files, &why));  // made before bundles kept a list
  EXPECT_TRUE(files.empty());
  const std::pair<const char*, const char*> refused[] = {
      {"name=game\nfile=../save.dat\n", "lists the file '../save.dat', which does not lie inside the bundle"},
      {"file=/home/me/save.dat\n", "lists the file '/home/me/save.dat', which does not lie inside the bundle"},
      {"file=data/../../x\n", "lists the file 'data/../../x', which does not lie inside the bundle"},
      {"file=data//x\n", "lists the file 'data//x', which does not lie inside the bundle"},
      {"file=./x\n", "lists the file './x', which does not lie inside the bundle"},
      {"file=data/\n", "lists the file 'data/', which does not lie inside the bundle"},
      {"file=\n", "lists the file '', which does not lie inside the bundle"},
      {"name=game\ndelete=everything\n", "holds the line 'delete=everything' (expected name=NAME or file=PATH)"},
  };
  for (const auto& [text, message] : refused) {
    EXPECT_FALSE(ParseBundleFileList(text, &files, &why)) << text;
    EXPECT_EQ(why, message) << text;
  }
}

TEST(Bundle, WhatAnEarlierBundleDidNotWriteIsNamed) {
  namespace fs = std::filesystem;
  // mkdtemp writes the folder's name over the XXXXXX in place, hence a writable array.
  char scratch[] = "/tmp/holloway-bundle-test.XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const fs::path folder = scratch;
  for (const char* file : {"game", ".holloway-bundle", "lib/libz.so.1", "data/stage.lua", "data/save.dat", "saves/1", ".hidden"}) {
    fs::create_directories((folder / file).parent_path());
    std::ofstream(folder / file) << "x";
  }
  fs::create_directory(folder / "empty");
  fs::create_directory_symlink("/", folder / "data/root");  // a link is named, never followed
  fs::create_symlink("stage.lua", folder / "data/link.lua");  // on the list, but a link: not the bundler's file
  const std::vector<std::string> listed = {"game", "lib/libz.so.1", "data/stage.lua", "data/link.lua", "data/gone.png"};
  // Listed regular files are not named, but a listed link (data/link.lua) is, and a listed file
  // that is absent (data/gone.png) is not. A folder holding no listed file is named once with a
  // trailing slash ("saves/", not "saves/1"). .holloway-bundle is not named though unlisted;
  // .hidden is. The result is sorted by path.
  EXPECT_EQ(ForeignFiles(folder.string(), listed),
            (std::vector<std::string>{".hidden", "data/link.lua", "data/root", "data/save.dat", "empty/", "saves/"}));
  fs::remove_all(folder);
}

// These count as build files: the .in template, CMakeLists.txt, Makefile, .cpp, .h, .cmake and .o.
// A .lua, a name with no extension and a .txt other than CMakeLists.txt are not.
TEST(Bundle, TheBuildsFilesAreNoGameFiles) {
  for (const char* name : {"vantor/debugger/debugger_chunk.h.in", "vantor/CMakeLists.txt", "vantor/shipping/bundle.cpp",
                           "vantor/x.h", "vantor/Makefile", "vantor/deps.cmake", "vantor/x.o"})
    EXPECT_TRUE(IsBuildFile(name)) << name;
  for (const char* name : {"vantor/wrap.lua", "vantor/settings", "vantor/debugger/inspect.lua", "vantor/input.txt"})
    EXPECT_FALSE(IsBuildFile(name)) << name;
}

}  // namespace
