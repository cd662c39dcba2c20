# Imported targets for what tools/deps.sh built: lua::luajit, lua::lua51, lua::vm (the chosen VM) and
# luabind (built against the chosen VM). Their headers are system headers: their warnings are not ours.

function(holloway_import_vm name lib)
  set(dir "${DEPS_DIR}/${name}")
  if(NOT EXISTS "${dir}/lib/${lib}")
    message(FATAL_ERROR "${dir}/lib/${lib} is missing: run 'make' (it runs tools/deps.sh) first")
  endif()
  add_library(lua::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(lua::${name} PROPERTIES
    IMPORTED_LOCATION "${dir}/lib/${lib}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dir}/include"
    INTERFACE_INCLUDE_DIRECTORIES "${dir}/include"
    INTERFACE_LINK_LIBRARIES "m;dl")
endfunction()

holloway_import_vm(luajit libluajit.a)
holloway_import_vm(lua51 liblua.a)
add_library(lua::vm INTERFACE IMPORTED GLOBAL)
set_target_properties(lua::vm PROPERTIES INTERFACE_LINK_LIBRARIES lua::${VM})

set(LUABIND_DIR "${DEPS_DIR}/luabind-${VM}")
if(NOT EXISTS "${LUABIND_DIR}/lib/libluabind.a")
  message(FATAL_ERROR "${LUABIND_DIR}/lib/libluabind.a is missing: run 'make VM=${VM}' first")
endif()
find_package(Boost 1.74 REQUIRED)
add_library(luabind STATIC IMPORTED GLOBAL)
set_target_properties(luabind PROPERTIES
  IMPORTED_LOCATION "${LUABIND_DIR}/lib/libluabind.a"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${LUABIND_DIR}/include"
  INTERFACE_INCLUDE_DIRECTORIES "${LUABIND_DIR}/include"
  INTERFACE_LINK_LIBRARIES "lua::vm;Boost::headers"
  # luabind includes boost/bind.hpp, which keeps its global placeholders only when asked to
  INTERFACE_COMPILE_DEFINITIONS BOOST_BIND_GLOBAL_PLACEHOLDERS)
