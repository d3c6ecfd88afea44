# One static library per subsystem folder, built from every source below the folder except its tests/
# and bench/ folders, with the test binary of the folder's tests/ registered with CTest.
#
#   game_library(<target> [DEPS <targets...>] [PCH <headers...>] [TEST_DEPS <targets...>]
#                [EXCLUDE <sub-folders...>])
#
# EXCLUDE names sub-folders that are libraries of their own. A library whose folder has no source yet
# builds from an empty file, so a folder can be registered before its first class lands.
#
# Our own libraries are linked whole-archive: exported serializable classes register themselves from
# static initialisers that nothing references, and a plain static link would drop them.
function(game_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS;PCH;TEST_DEPS;EXCLUDE" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE rel_sources RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER rel_sources EXCLUDE REGEX "(^|/)(tests|bench)/")
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER rel_sources EXCLUDE REGEX "^${sub}/")
  endforeach()
  list(TRANSFORM rel_sources PREPEND ${dir}/ OUTPUT_VARIABLE sources)

  if(NOT sources MATCHES "\\.cpp(;|$)")
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "")
    list(APPEND sources ${empty})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Common)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARG_SYSTEM_DEPS})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()

  if(EXISTS ${dir}/tests)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(test_sources)
      add_executable(${target}_tests ${test_sources})
      target_link_libraries(${target}_tests PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>"
                            ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
      target_include_directories(${target}_tests PRIVATE ${dir}/tests)
      target_compile_definitions(${target}_tests PRIVATE TEST_DATA_DIR="${dir}/tests/data")
      gtest_discover_tests(${target}_tests
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${target})
    endif()
  endif()
endfunction()
