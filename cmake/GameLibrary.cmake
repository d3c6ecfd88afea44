# One static library per subsystem folder, built from every source below the folder except its tests/
# and bench/ folders, with the test binary of the folder's tests/ registered with CTest.
#
#   game_library(<target> [DEPS <targets...>] [SYSTEM_DEPS <targets...>] [PCH <headers...>]
#                [TEST_DEPS <targets...>] [TEST_DEFINES <definitions...>] [EXCLUDE <sub-folders...>]
#                [NO_UNITY] [NO_UNITY_TESTS] [TEST_SHARDS <n>])
#
# DEPS are the libraries of ours this one may use; they and everything below them are all it can
# include (see "Include folders" below). EXCLUDE names sub-folders that are libraries of their own. A
# library whose folder has no source yet builds from an empty file, so a folder can be registered
# before its first class lands. PCH headers are written as they are included (<boost/...> or
# [["Foundation/common/X.h"]]), never as absolute paths: a path of this clone inside the precompiled
# header would keep ccache from sharing it with another clone. The test binary precompiles them too.
#
# Unity builds (GAME_UNITY_BUILD, on in the sanitizer configuration) compile the library and its tests
# in batches of files. Two files of a batch must not define the same name in an unnamed namespace or
# as static; NO_UNITY and NO_UNITY_TESTS leave the library's or the tests' files alone where they do. A
# file that needs options of its own, or whose macros or code must not reach the files after it, stays
# out of the batches by its source property SKIP_UNITY_BUILD_INCLUSION (see game_unity_batches).
#
# Our own libraries are linked whole-archive: exported serializable classes register themselves from
# static initialisers that nothing references, and a plain static link would drop them.
#
# Include folders: a library's sources and its users include it by its folder below the repository root
# or below Common/ ("Platform/...", "Foundation/...", "Models/..."). Each library gets a
# folder of its own in the build tree, ${CMAKE_BINARY_DIR}/include/<target>, holding one link named after
# that path to the library's source folder, and publishes only that folder. A library therefore sees
# itself and, through its DEPS, what lies below it; an include of a library above it, or beside it, is
# "No such file" at compile time. The test include_rule.<target> checks this for every library.
#
# Tests: TEST_DATA_DIR is the test's tests/data folder, relative to the folder the test runs in (CTest
# runs it in its build folder), so that no object holds a path of this clone and ccache can share test
# objects between clones. Test binaries also see fuzz/ ("fuzz/X.h").

set(GAME_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# Test binaries are registered with CTest as whole processes, not one process per case: a sanitizer
# binary takes about a second to start, which over two thousand cases was most of the test time. A
# long binary is split into SHARDS processes (GoogleTest's own sharding) so that it does not hold up
# the end of a parallel run. CTest's output on failure is GoogleTest's own, which names the failing
# cases, and the case that was running when a process crashed or hung. GAME_TESTS_PER_CASE registers
# every case on its own instead (for "ctest -R <case>"; a binary run by hand takes --gtest_filter too).
option(GAME_TESTS_PER_CASE "Register every GoogleTest case as a CTest test of its own" OFF)

# A CTest time-out only catches a hang: it leaves a sanitizer binary on a busy machine (a load of
# several times the cores, other builds beside it) all the time it takes, several times its quiet one.
# Every CTest entry has it, fifteen minutes, but the program tests that Game/CMakeLists.txt gives longer
# (the window tests, the hostile data); cmake/README.md lists them.
set(GAME_TEST_TIMEOUT 900)

# Tests that need an X server run under WITH_XVFB <WIDTHxHEIGHTxDEPTH> <command...>: each starts an Xvfb
# server of its own, which picks its display number itself, so tests started at once never race for a
# number (tools/with-xvfb.sh). XVFB is empty where Xvfb is not installed: such tests are then left out.
find_program(XVFB Xvfb)
set(WITH_XVFB bash ${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh)

# Every test that draws on Mesa's software rasterizer runs with GAME_DRAWS in its environment: one
# shader cache for all of them (MESA_SHADER_CACHE_DIR; Mesa's own is below the user's home), and one
# rasterizer thread a program (LP_NUM_THREADS=1, where Mesa starts one a core: with a core a program,
# more threads only wait for one another; the window sight test took 39 s so, 47 s with two threads).
# The first frames of a program compile every shader they draw with, seconds of a core each time, and
# the same shaders each time: the sample's effects are drawn by the window tests, the demos, the
# sanitizer build's programs and the GL unit tests alike, and Mesa's cache does not depend on the build
# that asks. The presets share one cache between their build folders, so that the sanitizer build's
# tests find the shaders the optimised build's tests compiled (a fresh run on two cores: the particle
# pictures took 132 s with an empty cache, 62 s with the optimised build's, 13 s with their own).
# And Mesa compiles them without LLVM's optimisation passes (GALLIVM_PERF=nopt; its cache keeps such
# shaders apart): the frames come out the same to the bit, a shader compiles several times faster and
# runs a little slower (the demo's golden frames: 19 s with an empty cache, 11 s so; 8.7 s and 9.0 s
# with a full one), and a test draws few frames for the shaders it compiles.
set(GAME_SHADER_CACHE "${CMAKE_BINARY_DIR}/shader-cache" CACHE PATH
    "The shader cache of the tests that draw (shared by the presets' build folders)")
set(GAME_DRAWS "MESA_SHADER_CACHE_DIR=${GAME_SHADER_CACHE};LP_NUM_THREADS=1;GALLIVM_PERF=nopt")

#   game_add_gtests(<binary> [WORKING_DIRECTORY <dir>] [LABELS <labels...>] [ENVIRONMENT <vars...>]
#                   [SHARDS <n>])
function(game_add_gtests binary)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;SHARDS" "LABELS;ENVIRONMENT" ${ARGN})
  # The tests' own sources are compiled without optimisation in every configuration: they are half
  # of what the optimised build compiles and two thirds of the sanitizer build, and the tests spend
  # their time in the libraries (measured: the sanitizer suite ran as long either way).
  target_compile_options(${binary} PRIVATE -O0)
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(GAME_TESTS_PER_CASE)
    # CTest lists the cases by running the binary when it starts (again after each build): on a busy
    # machine a sanitizer binary takes far longer to list them than GoogleTest's default five seconds.
    gtest_discover_tests(${binary}
      WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 300
      PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${ARG_ENVIRONMENT}" TIMEOUT ${GAME_TEST_TIMEOUT})
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(name ${binary})
    set(environment ${ARG_ENVIRONMENT})
    if(ARG_SHARDS GREATER 1)
      string(APPEND name ".${shard}")
      list(APPEND environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${shard})
    endif()
    add_test(NAME ${name} COMMAND ${binary} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${environment}"
                         TIMEOUT ${GAME_TEST_TIMEOUT})
  endforeach()
endfunction()

# Makes <link> a symbolic link to <original>, replacing a stale link but never a real file or folder.
function(_game_symlink original link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL original)
      return()
    endif()
    file(REMOVE ${link})
  elseif(EXISTS ${link})
    message(FATAL_ERROR "${link} is in the way of the include folder link; delete the build folder")
  endif()
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${original} ${link} SYMBOLIC)
endfunction()

# Builds the include folder of a library: <view>/<prefix> is the library's folder, or, when folders
# right below it are libraries of their own, a folder of links to every entry of it but those.
function(_game_include_view view prefix dir excluded)
  set(top ${view}/${prefix})
  list(FILTER excluded EXCLUDE REGEX "/")
  if(NOT excluded)
    _game_symlink(${dir} ${top})
    return()
  endif()
  if(IS_SYMLINK ${top})
    file(REMOVE ${top})
  endif()
  file(MAKE_DIRECTORY ${top})
  file(GLOB entries RELATIVE ${dir} ${dir}/*)
  list(REMOVE_ITEM entries ${excluded})
  file(GLOB existing RELATIVE ${top} ${top}/*)
  foreach(entry IN LISTS existing)
    if(NOT entry IN_LIST entries AND IS_SYMLINK ${top}/${entry})
      file(REMOVE ${top}/${entry})
    endif()
  endforeach()
  foreach(entry IN LISTS entries)
    _game_symlink(${dir}/${entry} ${top}/${entry})
  endforeach()
endfunction()

# With GAME_UNITY_BUILD on, replaces the .cpp files among <sources> (below the current source folder)
# by generated batches of GAME_UNITY_BATCH_SIZE files each. A batch includes its files by the library's
# own include path ("Descs/objects/X.cpp"), never by a path of this clone, so that ccache shares it
# between clones. (The files leave the target rather than being marked as not compiled: that mark would
# hold for every other target of the folder that compiles them.) A file whose source property
# SKIP_UNITY_BUILD_INCLUSION is set, before game_library is called, stays out of the batches and
# compiles alone, with the options of its own.
function(game_unity_batches out name prefix)
  set(sources ${ARGN})
  set(cpp)
  foreach(file IN LISTS sources)
    if(file MATCHES "\\.cpp$")
      get_source_file_property(alone ${file} SKIP_UNITY_BUILD_INCLUSION)
      if(NOT alone)
        list(APPEND cpp ${file})
      endif()
    endif()
  endforeach()
  list(LENGTH cpp count)
  if(NOT GAME_UNITY_BUILD OR count LESS 2)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(REMOVE_ITEM sources ${cpp})
  # As many batches as the size asks, filled evenly.
  math(EXPR batches "(${count} + ${GAME_UNITY_BATCH_SIZE} - 1) / ${GAME_UNITY_BATCH_SIZE}")
  set(index 0)
  foreach(file IN LISTS cpp)
    math(EXPR batch "${index} * ${batches} / ${count}")
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${file})
    string(APPEND text_${batch} "#include \"${prefix}/${rel}\"\n")
    math(EXPR index "${index} + 1")
  endforeach()
  math(EXPR last "${batches} - 1")
  foreach(batch RANGE ${last})
    set(unity ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${batch}.cpp)
    file(CONFIGURE OUTPUT ${unity} CONTENT "// Generated: one unity batch of ${name}.\n${text_${batch}}" @ONLY)
    list(APPEND sources ${unity})
    list(APPEND unity_files ${unity})
  endforeach()
  # Included .cpp files count as headers to this warning, so a class of a .cpp with a member of an
  # unnamed namespace's type would trip it; the build without batches still checks it.
  set_source_files_properties(${unity_files} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(game_library target)
  # Test binaries also see fuzz/ ("fuzz/X.h"): the regression tests of what the fuzz targets found
  # build their inputs with the targets' own code.
  if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz)
    _game_symlink(${PROJECT_SOURCE_DIR}/fuzz ${GAME_INCLUDE_ROOT}/tests/fuzz)
  endif()

  cmake_parse_arguments(ARG "NO_UNITY;NO_UNITY_TESTS" "TEST_SHARDS"
                        "DEPS;SYSTEM_DEPS;PCH;TEST_DEPS;TEST_DEFINES;EXCLUDE" ${ARGN})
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
  file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "^Common/" "" prefix "${prefix}")
  if(NOT ARG_NO_UNITY)
    game_unity_batches(sources ${target} ${prefix} ${sources})
  endif()
  add_library(${target} STATIC ${sources})
  set(view ${GAME_INCLUDE_ROOT}/${target})
  _game_include_view(${view} ${prefix} ${dir} "${ARG_EXCLUDE}")
  target_include_directories(${target} PUBLIC ${view})
  # The batches and the library's users reach its files through the include folder, so that __FILE__
  # (the "file(line): " before a failure's text) would name the build folder of the machine that
  # compiled them: the source tree's path is named instead ("Common/Engine/render/FontManager.cpp"),
  # both for the absolute path and for the path relative to the build folder that ccache gives the
  # compiler. Public, as the users' files expand the library's macros too; they come after the
  # source folder's own mapping (the top CMakeLists.txt), and the last mapping that matches wins.
  file(RELATIVE_PATH source_folder ${PROJECT_SOURCE_DIR} ${dir})
  file(RELATIVE_PATH relative_view ${CMAKE_BINARY_DIR} ${view})
  target_compile_options(${target} PUBLIC -fmacro-prefix-map=${view}/${prefix}/=${source_folder}/
                                          -fmacro-prefix-map=${relative_view}/${prefix}/=${source_folder}/)

  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARG_SYSTEM_DEPS})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()

  # What the include rule test needs: the library's deps and one header by which users reach it.
  set(probe "")
  list(FILTER rel_sources INCLUDE REGEX "\\.h$")
  if(rel_sources)
    list(SORT rel_sources)
    list(GET rel_sources 0 first)
    set(probe ${prefix}/${first})
  endif()
  set_property(GLOBAL APPEND PROPERTY GAME_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY GAME_LIBRARY_DEPS_${target} ${ARG_DEPS})
  set_property(GLOBAL PROPERTY GAME_LIBRARY_PROBE_${target} ${probe})
  get_property(deferred GLOBAL PROPERTY GAME_INCLUDE_RULE_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY GAME_INCLUDE_RULE_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _game_include_rule_tests)
  endif()

  if(GAME_UNIT_TESTS AND EXISTS ${dir}/tests)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(ENABLE_TSAN)
      # ThreadSanitizer runs only the "*Threads.*" cases, which stand in files of their own
      # (*ThreadsTest.cpp): the other tests' files stay out of that build, the support files in.
      set(threaded)
      foreach(file IN LISTS test_sources)
        get_filename_component(name ${file} NAME)
        if(NOT name MATCHES "Test\\.cpp$" OR name MATCHES "ThreadsTest\\.cpp$")
          list(APPEND threaded ${file})
        endif()
      endforeach()
      # A binary with none still exists, for what names it (a display test, say).
      if(NOT threaded)
        set(threaded ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests_empty.cpp)
        file(WRITE ${threaded} "")
      endif()
      set(test_sources ${threaded})
    endif()
    if(test_sources)
      set(test_includes ${dir}/tests ${GAME_INCLUDE_ROOT}/tests)
      file(RELATIVE_PATH data_dir ${CMAKE_CURRENT_BINARY_DIR} ${dir}/tests/data)
      set(test_defines TEST_DATA_DIR="${data_dir}" ${ARG_TEST_DEFINES})
      if(NOT ARG_NO_UNITY_TESTS)
        game_unity_batches(test_sources ${target}_tests ${prefix} ${test_sources})
      endif()
      add_executable(${target}_tests ${test_sources})
      target_link_libraries(${target}_tests PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>"
                            ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
      target_include_directories(${target}_tests PRIVATE ${test_includes})
      target_compile_definitions(${target}_tests PRIVATE ${test_defines})
      if(ARG_PCH)
        target_precompile_headers(${target}_tests PRIVATE ${ARG_PCH})
      endif()
      game_add_gtests(${target}_tests LABELS ${target} ENVIRONMENT "ALSOFT_DRIVERS=null"
                      SHARDS ${ARG_TEST_SHARDS})
    endif()
  endif()
endfunction()

# Every library below <target> through its DEPS, itself included.
function(_game_library_closure target out)
  set(closure ${target})
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_property(deps GLOBAL PROPERTY GAME_LIBRARY_DEPS_${current})
    foreach(dep IN LISTS deps)
      if(NOT dep IN_LIST closure)
        list(APPEND closure ${dep})
        list(APPEND pending ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

# One test per library: compiled with exactly the include folders the library's own sources get, a
# header of every library below it must be found and a header of every other library must not.
function(_game_include_rule_tests)
  get_property(libraries GLOBAL PROPERTY GAME_LIBRARIES)
  foreach(target IN LISTS libraries)
    _game_library_closure(${target} allowed)
    set(text "// Generated: which libraries ${target} can include.\n")
    foreach(other IN LISTS libraries)
      get_property(probe GLOBAL PROPERTY GAME_LIBRARY_PROBE_${other})
      if(NOT probe)
        continue()
      endif()
      if(other IN_LIST allowed)
        string(APPEND text "#if !__has_include(\"${probe}\")\n#error ${target} must see ${other}\n#endif\n")
      else()
        string(APPEND text "#if __has_include(\"${probe}\")\n#error ${target} must not see ${other}\n#endif\n")
      endif()
    endforeach()
    set(source ${CMAKE_BINARY_DIR}/include-rule/${target}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "${text}" @ONLY)
    add_test(NAME include_rule.${target}
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -E -o /dev/null
              "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>" ${source}
      COMMAND_EXPAND_LISTS)
    set_tests_properties(include_rule.${target} PROPERTIES LABELS build TIMEOUT ${GAME_TEST_TIMEOUT})
  endforeach()
endfunction()
