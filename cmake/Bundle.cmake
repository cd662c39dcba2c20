# Shipping: how the programs that a bundle (holloway --bundle) carries are linked, and the license
# texts of the parts linked into the host from source (the VM, luabind), which every copy must carry.

# The programs a bundle carries (the host and the reporter). A bundle keeps its libraries in lib/ beside
# them. The path is a DT_RPATH, not a DT_RUNPATH: the loader uses the executable's RPATH for the libraries'
# own needs too (libsndfile's codecs, FreeType's zlib), where a RUNPATH serves only the executable's direct
# ones. Without lib/ beside it (a build, an installed copy) the loader goes on to the system's libraries as
# usual.
# The C++ runtime is linked in: the system's libstdc++ of the build machine asks for a newer glibc and
# GLIBCXX than older desktops have, and a copy of it in lib/ would be loaded before the one the player's GL
# driver was built against. Its symbols stay inside the program (--exclude-libs): the host exports its own
# for the crash path and LuaJIT's FFI, and a GL driver that loads the system's libstdc++ must bind to that
# one, not to the program's copy. libgcc_s (the unwinder) stays the system's: linked in, GCC 12's needs
# glibc 2.35 (_dl_find_object). packaging/older_glibc.cpp answers the one newer glibc function that the
# linked-in runtime names.
function(holloway_shipped_program target)
  # (Built with the installed path: CMake would end a build path with an empty element, which the loader
  # takes for the working directory.)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH TRUE INSTALL_RPATH "$ORIGIN/lib")
  target_link_options(${target} PRIVATE -Wl,--disable-new-dtags)
  # An AddressSanitizer build (never shipped) keeps the shared runtime: the sanitizer's own __cxa_throw
  # forwards to the shared library's, which a linked-in runtime does not provide.
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/packaging/older_glibc.cpp")
    target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--exclude-libs,libstdc++.a)
  endif()
endfunction()

# build/licenses/: each part's license as its source tarball has it (the files tools/deps.sh checked).
set(HOLLOWAY_LICENSES "${CMAKE_BINARY_DIR}/licenses")
file(MAKE_DIRECTORY "${HOLLOWAY_LICENSES}")
set(license_sources "luajit|luajit_*.orig.tar.*|COPYRIGHT" "luabind|luabind_*.orig.tar.*|LICENSE.txt")
if(VM STREQUAL "lua51")
  list(APPEND license_sources "lua5.1|lua5.1_*.orig.tar.*|COPYRIGHT")
endif()
foreach(source ${license_sources})
  string(REPLACE "|" ";" fields "${source}")
  list(GET fields 0 part)
  list(GET fields 1 pattern)
  list(GET fields 2 member)
  file(GLOB tarballs "${DEPS_DIR}/downloads/${pattern}")
  if(NOT tarballs)
    message(WARNING "no ${pattern} in ${DEPS_DIR}/downloads: bundles cannot carry the license of ${part}")
    continue()
  endif()
  list(GET tarballs 0 tarball)
  if(NOT EXISTS "${HOLLOWAY_LICENSES}/${part}.txt" OR "${tarball}" IS_NEWER_THAN "${HOLLOWAY_LICENSES}/${part}.txt")
    execute_process(COMMAND tar -xOf "${tarball}" --wildcards --no-wildcards-match-slash "*/${member}"
                    OUTPUT_FILE "${HOLLOWAY_LICENSES}/${part}.txt" RESULT_VARIABLE failed)
    if(failed)
      file(REMOVE "${HOLLOWAY_LICENSES}/${part}.txt")
      message(WARNING "cannot take ${member} out of ${tarball}: bundles cannot carry the license of ${part}")
    endif()
  endif()
endforeach()

# The C++ runtime that the shipped programs carry (holloway_shipped_program): GCC's license with its runtime
# library exception, from the Debian package that installed the compiler's libstdc++.a.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a OUTPUT_VARIABLE libstdcxx
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REAL_PATH "${libstdcxx}" libstdcxx)
execute_process(COMMAND dpkg -S "${libstdcxx}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
string(REGEX REPLACE "[:,].*" "" owner "${owner}")
if(failed OR NOT EXISTS "/usr/share/doc/${owner}/copyright")
  message(WARNING "no Debian package owns ${libstdcxx}: bundles cannot carry the license of the C++ runtime")
else()
  configure_file("/usr/share/doc/${owner}/copyright" "${HOLLOWAY_LICENSES}/libstdc++.txt" COPYONLY)
endif()
