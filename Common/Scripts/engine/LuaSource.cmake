# Finding and checking the script engine's source in the cache that tools/install-deps.sh fills. No
# targets here, so that a script (LuaSourceTest.cmake) can call these too.

# Sets <out> to the folder the configuration reads the engine's source from: the environment's
# LUA51_SOURCE_CACHE (<env>, which tools/install-deps.sh fills too) when it differs from the one the
# folder saw last (<seen>), so that a configured folder moves with the environment as the fetch does;
# otherwise the folder's own value (<cached>: an earlier choice, or a -D given now); on a first
# configuration without either, <env> or else <fallback>.
function(lua51_choose_cache out env cached seen fallback)
  if(NOT "${env}" STREQUAL "" AND NOT "${env}" STREQUAL "${seen}")
    set(${out} ${env} PARENT_SCOPE)
  elseif(NOT "${cached}" STREQUAL "")
    set(${out} ${cached} PARENT_SCOPE)
  elseif(NOT "${env}" STREQUAL "")
    set(${out} ${env} PARENT_SCOPE)
  else()
    set(${out} ${fallback} PARENT_SCOPE)
  endif()
endfunction()

# Sets <out> to the newest of the Debian <versions> by Debian's own order, which no sort of CMake's
# follows (5.1.5-9.1+deb12u1 is newer than 5.1.5-9.1, 5.1.5-9~bpo older than 5.1.5-9), and <error> to
# why none could be chosen, or to nothing.
function(lua51_newest_version out error)
  set(versions ${ARGN})
  set(${error} "" PARENT_SCOPE)
  list(GET versions 0 best)
  list(LENGTH versions count)
  if(count GREATER 1)
    find_program(DPKG_PROGRAM dpkg)
    if(NOT DPKG_PROGRAM)
      set(${error} "no dpkg is here to order the versions ${versions}" PARENT_SCOPE)
      return()
    endif()
    foreach(version ${versions})
      execute_process(COMMAND ${DPKG_PROGRAM} --compare-versions ${version} gt ${best} RESULT_VARIABLE newer)
      if(newer EQUAL 0)
        set(best ${version})
      endif()
    endforeach()
  endif()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# Sets <error> to why <file> is not the file that <checksums> (lines "<sha256>  <name>") pins for
# <name>, or to nothing when it is.
function(lua51_check_file error file name checksums)
  set(${error} "" PARENT_SCOPE)
  set(want "")
  file(STRINGS ${checksums} pins)
  foreach(pin ${pins})
    if(pin MATCHES "^([0-9a-f]+)  (.*)$" AND CMAKE_MATCH_2 STREQUAL name)
      set(want ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT want)
    set(${error} "${checksums} pins no checksum for ${name}" PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS ${file})
    set(${error} "${file} is missing" PARENT_SCOPE)
    return()
  endif()
  file(SHA256 ${file} have)
  if(NOT have STREQUAL want)
    string(CONCAT text "${file} has the SHA-256 ${have}, where ${checksums} pins ${want} for ${name}: "
                      "the file is damaged or was substituted")
    set(${error} ${text} PARENT_SCOPE)
  endif()
endfunction()
