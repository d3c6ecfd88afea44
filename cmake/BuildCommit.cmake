# Writes OUTPUT, a header that names the commit the build is made from ("unknown" outside a git
# checkout; "-dirty" after it when the working tree has changes), for the crash dumps and the log.
# Run by the build each time (Game/CMakeLists.txt): the file is rewritten only when the commit
# changed, so that only the program's entry compiles again.
#
#   cmake -DSOURCE=<source folder> -DOUTPUT=<header> -P BuildCommit.cmake
execute_process(COMMAND git -C ${SOURCE} describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE commit RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
endif()
set(text "#pragma once\n// Made by the build (cmake/BuildCommit.cmake): the commit the program was built from.\n#define GAME_BUILD_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
