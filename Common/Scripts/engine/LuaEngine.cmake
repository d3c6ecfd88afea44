# The script engine: Lua 5.1.5 built from the language's reference source, Debian's source package
# lua5.1, with Debian's fix of the vararg stack overflow and the project's own changes (project.patch:
# every change and why), compiled as C++ so that script errors are C++ exceptions that unwind our
# frames. tools/install-deps.sh fetches the package once into LUA51_SOURCE_CACHE (apt checks it against
# its .dsc). A package whose source no longer takes either patch exactly stops the configuration here.
#
# Defines the object library lua_engine and LUA51_INCLUDE_DIR, the folder of the engine's public
# headers (lua.h, luaconf.h, lauxlib.h, lualib.h) as patched.
set(LUA51_SOURCE_CACHE /var/cache/tactics-sources/lua5.1 CACHE PATH
    "Folder of Debian's source package lua5.1 (tools/install-deps.sh fetches it)")
find_program(PATCH_PROGRAM patch REQUIRED)

file(GLOB lua51_dsc ${LUA51_SOURCE_CACHE}/lua5.1_5.1.5-*.dsc)
if(NOT lua51_dsc)
  message(FATAL_ERROR "No source of the script engine (lua5.1_5.1.5-*.dsc) in ${LUA51_SOURCE_CACHE}: "
                      "run tools/install-deps.sh")
endif()
list(SORT lua51_dsc COMPARE NATURAL)
list(GET lua51_dsc -1 lua51_dsc)
string(REGEX REPLACE "\\.dsc$" ".debian.tar.xz" lua51_debian ${lua51_dsc})
set(lua51_orig ${LUA51_SOURCE_CACHE}/lua5.1_5.1.5.orig.tar.gz)
set(lua51_vararg_fix debian/patches/0004-Fix-stack-overflow-in-vararg-functions.patch)
set(lua51_project_patch ${CMAKE_CURRENT_LIST_DIR}/project.patch)
foreach(input ${lua51_orig} ${lua51_debian})
  if(NOT EXISTS ${input})
    message(FATAL_ERROR "${input} is missing beside ${lua51_dsc}: run tools/install-deps.sh")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lua51_dsc} ${lua51_orig} ${lua51_debian}
                                                              ${lua51_project_patch})

# Unpacked and patched again only when an input changed: the engine's objects stay compiled.
set(lua51_work ${CMAKE_CURRENT_BINARY_DIR}/lua-engine)
set(lua51_root ${lua51_work}/lua-5.1.5)
set(lua51_stamp_text "")
foreach(input ${lua51_orig} ${lua51_debian} ${lua51_project_patch})
  file(SHA256 ${input} hash)
  string(APPEND lua51_stamp_text "${hash} ${input}\n")
endforeach()
set(lua51_stamp ${lua51_work}/inputs.txt)
set(lua51_stamp_old "")
if(EXISTS ${lua51_stamp})
  file(READ ${lua51_stamp} lua51_stamp_old)
endif()

function(_lua51_apply patch what)
  execute_process(COMMAND ${PATCH_PROGRAM} -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch -i ${patch}
                  WORKING_DIRECTORY ${lua51_root} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The script engine's source from ${lua51_dsc} no longer takes ${what} (${patch}):\n${output}")
  endif()
endfunction()

if(NOT lua51_stamp_old STREQUAL lua51_stamp_text OR NOT EXISTS ${lua51_root}/src/lua.h)
  file(REMOVE_RECURSE ${lua51_work})
  file(MAKE_DIRECTORY ${lua51_work}/debian)
  file(ARCHIVE_EXTRACT INPUT ${lua51_orig} DESTINATION ${lua51_work})
  file(ARCHIVE_EXTRACT INPUT ${lua51_debian} DESTINATION ${lua51_work}/debian PATTERNS ${lua51_vararg_fix})
  if(NOT EXISTS ${lua51_work}/debian/${lua51_vararg_fix})
    message(FATAL_ERROR "${lua51_debian} no longer holds ${lua51_vararg_fix}")
  endif()
  _lua51_apply(${lua51_work}/debian/${lua51_vararg_fix} "Debian's fix of the vararg stack overflow")
  _lua51_apply(${lua51_project_patch} "the project's changes")
  file(WRITE ${lua51_stamp} "${lua51_stamp_text}")
endif()

# The core and the libraries the game opens (base with coroutine, package, table, string, math); not the
# io, os and debug libraries, the stand-alone programs or luaL_openlibs.
set(lua51_sources)
foreach(name lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring ltable
             ltm lundump lvm lzio lauxlib lbaselib loadlib ltablib lstrlib lmathlib)
  list(APPEND lua51_sources ${lua51_root}/src/${name}.c)
endforeach()
set_source_files_properties(${lua51_sources} PROPERTIES LANGUAGE CXX)
add_library(lua_engine OBJECT ${lua51_sources})
# The reference source as it is: its warnings are not ours to mend.
target_compile_options(lua_engine PRIVATE -w)
target_compile_definitions(lua_engine PRIVATE "LUA_USER_H=\"EngineHooks.h\"")
target_include_directories(lua_engine PRIVATE ${lua51_root}/src ${CMAKE_CURRENT_LIST_DIR})

set(LUA51_INCLUDE_DIR ${lua51_work}/include)
file(MAKE_DIRECTORY ${LUA51_INCLUDE_DIR})
foreach(header lua.h luaconf.h lauxlib.h lualib.h)
  configure_file(${lua51_root}/src/${header} ${LUA51_INCLUDE_DIR}/${header} COPYONLY)
endforeach()
