# The folders' targets: one library and one test binary per source folder, made by
# jh_library() and jh_tests() from the folder's CMakeLists.txt, and the check that
# every test file is in a test binary.

# Our own code is warning-clean; third-party headers come in as system includes.
# A `switch` over one of our enumerations that misses a case, or a function that can
# end without a value, stops the build: a new case must be handled wherever it is
# switched on.
set(JH_WARNINGS -Wall -Wextra -Werror=switch -Werror=return-type)

# Most of a compile here is spent parsing the standard library and GoogleTest, the
# same in every file: a target of several sources parses them once. nlohmann/json
# only goes into the header of a target that links it, so a file that uses it
# without its include fails to compile rather than leaning on the header.
set(JH_PCH_HEADERS <algorithm> <array> <chrono> <cmath> <cstdint> <functional> <map> <memory>
  <optional> <string> <string_view> <utility> <vector>)
set(JH_JSON_PCH_HEADERS <nlohmann/json.hpp>)
set(JH_TEST_PCH_HEADERS <gmock/gmock.h> <gtest/gtest.h>)
# The tests' own sources need no optimising to test optimised code: in the optimised
# builds they compile at -O0, a third faster, while the libraries they test keep
# their level. Not under ThreadSanitizer, whose cases should race at full speed.
if(NOT JH_SANITIZE_THREAD)
  set(JH_TEST_OPTIONS $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O0>)
endif()

function(jh_precompile name)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  get_target_property(sources ${name} SOURCES)
  list(LENGTH sources count)
  if(count LESS 3)
    return()  # making the header would cost what it saves
  endif()
  set(headers ${JH_PCH_HEADERS})
  if(ARG_TESTS)
    list(APPEND headers ${JH_TEST_PCH_HEADERS})
  endif()
  # A source that includes a JSON header (nlohmann's, support/Json.h, ProfileJson.h...)
  # is what brings nlohmann into the target's header.
  get_target_property(source_dir ${name} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE "${source}")
      set(source ${source_dir}/${source})
    endif()
    if(NOT EXISTS ${source})
      continue()  # made by the build
    endif()
    file(STRINGS ${source} json_includes REGEX "^#include [<\"]([A-Za-z_/]*Json\\.h|nlohmann/json\\.hpp)[>\"]")
    if(json_includes)
      list(APPEND headers ${JH_JSON_PCH_HEADERS})
      break()
    endif()
  endforeach()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# jh_library(<name> [DIR <subfolder>] [DEPS <targets>...]): every .cpp of the current
# folder (or of its subfolder) except *Tests.cpp. Includes are written from the
# checkout's top ("app/AppModel.h"). A folder without sources yet becomes an
# interface library so dependants can already name it.
function(jh_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DIR)
    set(dir ${dir}/${ARG_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "Tests\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_options(${name} PRIVATE ${JH_WARNINGS})
    jh_precompile(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# ctest lists each test binary's cases as it starts (DISCOVERY_MODE PRE_TEST) and gives
# up on a listing after DISCOVERY_TIMEOUT, 5 s unless set: a speed check that a large
# AddressSanitizer binary, paged in from disk on a busy machine, fails before its first
# case runs. Every discovery takes this instead, a hang guard.
set(JH_DISCOVERY_TIMEOUT 300)

# jh_tests(<name> [DIR <subfolder>] [DEPS <targets>...]): one test binary of every
# *Tests.cpp in the folder, discovered case by case by ctest.
function(jh_tests name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DIR)
    set(dir ${dir}/${ARG_DIR})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*Tests.cpp)
  if(tests)
    add_executable(${name} ${tests})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(${name} PRIVATE ${JH_WARNINGS} ${JH_TEST_OPTIONS})
    jh_precompile(${name} TESTS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${JH_DISCOVERY_TIMEOUT}
      PROPERTIES ENVIRONMENT "JH_TEST=1")
  endif()
endfunction()

# jh_webengine_tests(<target>): discovers a test binary that runs WebEngine pages, each
# case offscreen, unsandboxed and one at a time. The environment comes from a file ctest
# reads after the discovery's own: a list-valued property passed through
# gtest_discover_tests keeps only its first entry.
function(jh_webengine_tests name)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${JH_DISCOVERY_TIMEOUT})
  set(sanitizer_properties "")
  if(JH_SANITIZE)
    set(sanitizer_properties [=[ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0"]=])
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${file}
    "set_tests_properties(\${${name}_TESTS} PROPERTIES
       ENVIRONMENT \"JH_TEST=1;QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1\"
       RESOURCE_LOCK webengine ${sanitizer_properties})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

function(_jh_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    _jh_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every test file is in a test binary: a merge that moves a library must not leave
# its tests behind unbuilt. Call it last, once every folder has made its targets.
function(jh_check_test_files root)
  file(GLOB_RECURSE all_test_files RELATIVE ${root} ${root}/*Tests.cpp)
  list(FILTER all_test_files EXCLUDE REGEX "^build")
  _jh_targets_below(${root} targets)
  set(built "")
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(sources)
      foreach(source ${sources})
        if(NOT IS_ABSOLUTE "${source}")
          set(source ${source_dir}/${source})
        endif()
        file(RELATIVE_PATH source ${root} ${source})
        list(APPEND built ${source})
      endforeach()
    endif()
  endforeach()
  foreach(test_file ${all_test_files})
    if(NOT test_file IN_LIST built)
      message(FATAL_ERROR "${test_file} is in no test binary: add its folder with jh_tests()")
    endif()
  endforeach()
endfunction()

# Every discovery of a test binary's cases sets DISCOVERY_TIMEOUT (see
# JH_DISCOVERY_TIMEOUT): a call without it passes on a quiet machine and fails on a busy
# one. Checked on the build files at each configure, which an edit to them re-runs.
function(jh_check_discovery_timeouts root)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  set(files "")
  foreach(child ${children})
    if(IS_DIRECTORY ${root}/${child} AND NOT child MATCHES "^(build|\\.)")
      file(GLOB_RECURSE below RELATIVE ${root} ${root}/${child}/CMakeLists.txt ${root}/${child}/*.cmake)
      list(APPEND files ${below})
    endif()
  endforeach()
  list(APPEND files CMakeLists.txt)
  set(problems "")
  foreach(file ${files})
    file(READ ${root}/${file} text)
    string(REPLACE ";" "," text "${text}")  # a list in a call's arguments stays one match
    string(REGEX MATCHALL "gtest_discover_tests\\([^)]*\\)" calls "${text}")
    foreach(call ${calls})
      if(NOT call MATCHES "DISCOVERY_TIMEOUT")
        string(REGEX MATCH "^gtest_discover_tests\\([^ \t\n)]*" start "${call}")
        list(APPEND problems "${file}: ${start} ... gives no DISCOVERY_TIMEOUT \${JH_DISCOVERY_TIMEOUT}")
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "A test binary's listing of its cases must not have ctest's 5 s limit:\n  ${text}")
  endif()
endfunction()
