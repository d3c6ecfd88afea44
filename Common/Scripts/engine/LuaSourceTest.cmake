# cmake -DWORK=<folder> -P LuaSourceTest.cmake: the choice of the source's folder and of the newest
# source package, and the checksum check of the script engine's source, on files this script writes
# into WORK.
include(${CMAKE_CURRENT_LIST_DIR}/LuaSource.cmake)

function(expect what have want)
  if(NOT "${have}" STREQUAL "${want}")
    message(FATAL_ERROR "${what}: got \"${have}\", expected \"${want}\"")
  endif()
endfunction()

# Debian's order of versions, with the cases CMake's sorts get wrong.
foreach(case
    "5.1.5-9.1+deb12u1|5.1.5-9|5.1.5-9.1+deb12u1|5.1.5-9.1"
    "5.1.5-9|5.1.5-9~bpo11+1|5.1.5-9"
    "5.1.5-10|5.1.5-9.1|5.1.5-10|5.1.5-9"
    "5.1.5-9|5.1.5-9")
  string(REPLACE "|" ";" versions "${case}")
  list(POP_FRONT versions want)
  lua51_newest_version(have error ${versions})
  expect("the newest of ${versions}" "${have}" "${want}")
  expect("the error for ${versions}" "${error}" "")
endforeach()

# The source's folder: "env|cached|seen|fallback|chosen", an empty field for a variable unset.
foreach(case
    "|||/default|/default"
    "/env||/env|/default|/env"
    "/env|/env|/env|/default|/env"
    "/moved|/env|/env|/default|/moved"
    "/env|/given|/env|/default|/given"
    "|/env|/env|/default|/env"
    "/back|/given|/env|/default|/back")
  if(NOT case MATCHES "^([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)$")
    message(FATAL_ERROR "a case of five fields: \"${case}\"")
  endif()
  lua51_choose_cache(have "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}")
  expect("the folder for \"${case}\"" "${have}" "${CMAKE_MATCH_5}")
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/source.tar.gz "the pinned bytes")
file(SHA256 ${WORK}/source.tar.gz pinned)
file(WRITE ${WORK}/checksums "# comment\n${pinned}  source.tar.gz\n")

lua51_check_file(error ${WORK}/source.tar.gz source.tar.gz ${WORK}/checksums)
expect("the pinned file" "${error}" "")

file(APPEND ${WORK}/source.tar.gz "!")
lua51_check_file(error ${WORK}/source.tar.gz source.tar.gz ${WORK}/checksums)
if(NOT error MATCHES "has the SHA-256 [0-9a-f]+, where .* pins ${pinned} for source\\.tar\\.gz: the file is damaged")
  message(FATAL_ERROR "a changed file: \"${error}\"")
endif()

lua51_check_file(error ${WORK}/source.tar.gz other.patch ${WORK}/checksums)
if(NOT error MATCHES "pins no checksum for other\\.patch")
  message(FATAL_ERROR "a file with no pin: \"${error}\"")
endif()

lua51_check_file(error ${WORK}/gone.tar.gz source.tar.gz ${WORK}/checksums)
if(NOT error MATCHES "gone\\.tar\\.gz is missing")
  message(FATAL_ERROR "a missing file: \"${error}\"")
endif()
file(REMOVE_RECURSE ${WORK})
