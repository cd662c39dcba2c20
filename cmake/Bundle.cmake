# Shipping: the library path of the programs that a bundle (holloway --bundle) carries, and the license
# texts of the parts linked into the host from source (the VM, luabind), which every copy must carry.

# A bundle keeps its libraries in lib/ beside the programs. The path is a DT_RPATH, not a DT_RUNPATH: the
# loader uses the executable's RPATH for the libraries' own needs too (libsndfile's codecs, FreeType's
# zlib), where a RUNPATH serves only the executable's direct ones. Without lib/ beside it (a build, an
# installed copy) the loader goes on to the system's libraries as usual.
function(holloway_bundle_rpath target)
  # (Built with the installed path: CMake would end a build path with an empty element, which the loader
  # takes for the working directory.)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH TRUE INSTALL_RPATH "$ORIGIN/lib")
  target_link_options(${target} PRIVATE -Wl,--disable-new-dtags)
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
