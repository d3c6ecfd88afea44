# The script engine: Lua 5.1.5 built from the language's reference source, Debian's source package
# lua5.1, with Debian's fix of the vararg stack overflow and the project's own changes (project.patch:
# every change and why), compiled as C++ so that script errors are C++ exceptions that unwind our
# frames. tools/install-deps.sh fetches the package once into LUA51_SOURCE_CACHE. The reference tarball
# and Debian's patch must have the checksums that lua5.1.sha256 pins: a damaged or substituted cache
# stops the configuration here, as does a source that no longer takes either patch exactly.
#
# Defines the object library lua_engine and LUA51_INCLUDE_DIR, the folder of the engine's public
# headers (lua.h, luaconf.h, lauxlib.h, lualib.h) as patched.
include(${CMAKE_CURRENT_LIST_DIR}/LuaSource.cmake)
# The source's folder: the environment's LUA51_SOURCE_CACHE moves it in a configured folder too, as it
# moves tools/install-deps.sh's fetch (lua51_choose_cache); -DLUA51_SOURCE_CACHE=... sets it by hand.
if(DEFINED LUA51_SOURCE_CACHE_SEEN)
  set(lua51_seen "${LUA51_SOURCE_CACHE_SEEN}")
else()
  # A first configuration: a -D given with it wins over the environment.
  set(lua51_seen "$ENV{LUA51_SOURCE_CACHE}")
endif()
set(lua51_cached "")
if(DEFINED CACHE{LUA51_SOURCE_CACHE})
  set(lua51_cached "$CACHE{LUA51_SOURCE_CACHE}")
endif()
lua51_choose_cache(lua51_cache "$ENV{LUA51_SOURCE_CACHE}" "${lua51_cached}" "${lua51_seen}" /var/cache/tactics-sources/lua5.1)
set(lua51_cache_doc "Folder of Debian's source package lua5.1, which tools/install-deps.sh fills (the environment's LUA51_SOURCE_CACHE moves both the fetch and this)")
if(NOT "${lua51_cached}" STREQUAL "" AND NOT lua51_cache STREQUAL lua51_cached)
  message(STATUS "The script engine's source moves with the environment's LUA51_SOURCE_CACHE: ${lua51_cache} (was ${lua51_cached})")
endif()
set(LUA51_SOURCE_CACHE ${lua51_cache} CACHE PATH "${lua51_cache_doc}" FORCE)
set(LUA51_SOURCE_CACHE_SEEN "$ENV{LUA51_SOURCE_CACHE}" CACHE INTERNAL "The environment's LUA51_SOURCE_CACHE at the last configuration")
set(LUA51_DEBIAN_VERSION "" CACHE STRING
    "Debian version of the source package to build (5.1.5-9, ...); empty: the newest in LUA51_SOURCE_CACHE")
find_program(PATCH_PROGRAM patch REQUIRED)
# What a missing or damaged source's message tells to run: the fetch into the folder read here.
set(lua51_fetch "LUA51_SOURCE_CACHE=${LUA51_SOURCE_CACHE} tools/install-deps.sh")

file(GLOB lua51_candidates ${LUA51_SOURCE_CACHE}/lua5.1_5.1.5-*.dsc)
if(NOT lua51_candidates)
  message(FATAL_ERROR "No source of the script engine (lua5.1_5.1.5-*.dsc) in ${LUA51_SOURCE_CACHE} (LUA51_SOURCE_CACHE): "
                      "run ${lua51_fetch} to fetch it there, or configure again with the environment's "
                      "LUA51_SOURCE_CACHE naming the folder that holds it (cmake/README.md, \"Building by hand\")")
endif()
if(LUA51_DEBIAN_VERSION)
  set(lua51_dsc ${LUA51_SOURCE_CACHE}/lua5.1_${LUA51_DEBIAN_VERSION}.dsc)
  if(NOT EXISTS ${lua51_dsc})
    message(FATAL_ERROR "LUA51_DEBIAN_VERSION is ${LUA51_DEBIAN_VERSION} but ${lua51_dsc} does not exist")
  endif()
else()
  set(versions)
  foreach(candidate ${lua51_candidates})
    string(REGEX REPLACE "^.*/lua5\\.1_(.*)\\.dsc$" "\\1" version ${candidate})
    list(APPEND versions ${version})
  endforeach()
  lua51_newest_version(version error ${versions})
  if(error)
    message(FATAL_ERROR "${LUA51_SOURCE_CACHE} holds several versions of lua5.1 and ${error}: set "
                        "LUA51_DEBIAN_VERSION to the one to build")
  endif()
  set(lua51_dsc ${LUA51_SOURCE_CACHE}/lua5.1_${version}.dsc)
endif()
message(STATUS "The script engine's source: ${lua51_dsc} (LUA51_SOURCE_CACHE; the environment's moves it)")
string(REGEX REPLACE "\\.dsc$" ".debian.tar.xz" lua51_debian ${lua51_dsc})
set(lua51_orig ${LUA51_SOURCE_CACHE}/lua5.1_5.1.5.orig.tar.gz)
set(lua51_vararg_fix debian/patches/0004-Fix-stack-overflow-in-vararg-functions.patch)
set(lua51_project_patch ${CMAKE_CURRENT_LIST_DIR}/project.patch)
set(lua51_checksums ${CMAKE_CURRENT_LIST_DIR}/lua5.1.sha256)
foreach(input ${lua51_orig} ${lua51_debian})
  if(NOT EXISTS ${input})
    message(FATAL_ERROR "${input} is missing beside ${lua51_dsc}: run ${lua51_fetch}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lua51_dsc} ${lua51_orig} ${lua51_debian}
                                                              ${lua51_project_patch} ${lua51_checksums})

# Stops the configuration unless <file>, from the cached <package>, has the checksum pinned for <name>.
function(_lua51_check file name package)
  lua51_check_file(error ${file} ${name} ${lua51_checksums})
  if(error)
    message(FATAL_ERROR "The script engine's source is not the one this project builds: ${error}. Delete "
                        "${package} and run ${lua51_fetch} again (cmake/README.md, \"Building by hand\").")
  endif()
endfunction()

_lua51_check(${lua51_orig} lua5.1_5.1.5.orig.tar.gz ${lua51_orig})

# Unpacked and patched again only when an input changed: the engine's objects stay compiled.
set(lua51_work ${CMAKE_CURRENT_BINARY_DIR}/lua-engine)
set(lua51_root ${lua51_work}/lua-5.1.5)
set(lua51_stamp_text "")
foreach(input ${lua51_orig} ${lua51_debian} ${lua51_project_patch} ${lua51_checksums})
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
  _lua51_check(${lua51_work}/debian/${lua51_vararg_fix} ${lua51_vararg_fix} "${lua51_debian} and ${lua51_dsc}")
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
# The checked builds (the sanitizer build, the fuzz targets) check what the digest of a state's values
# keeps against a whole reading wherever it keeps something to read less (EngineHooks.h).
if(ENABLE_SANITIZERS OR ENABLE_FUZZING)
  target_compile_definitions(lua_engine PRIVATE LUAI_DIGESTCHECK)
endif()
target_include_directories(lua_engine PRIVATE ${lua51_root}/src ${CMAKE_CURRENT_LIST_DIR})

set(LUA51_INCLUDE_DIR ${lua51_work}/include)
file(MAKE_DIRECTORY ${LUA51_INCLUDE_DIR})
foreach(header lua.h luaconf.h lauxlib.h lualib.h)
  configure_file(${lua51_root}/src/${header} ${LUA51_INCLUDE_DIR}/${header} COPYONLY)
endforeach()
