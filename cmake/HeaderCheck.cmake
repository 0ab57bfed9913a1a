# Every header compiles on its own, without the precompiled header that would hide
# a missing include: one source per header, each including it alone, in the target
# jh_header_check, which the test HeaderCheck builds (in parallel, and only what
# changed since its last run).

function(jh_check_headers root)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*.h)
  list(FILTER headers EXCLUDE REGEX "^(build|\\.)")
  set(sources "")
  foreach(header ${headers})
    set(source ${CMAKE_BINARY_DIR}/header_check/${header}.cpp)
    # Written only when new, so a configure rebuilds nothing.
    if(NOT EXISTS ${source})
      file(WRITE ${source} "#include \"${header}\"\n")
    endif()
    list(APPEND sources ${source})
  endforeach()
  add_library(jh_header_check OBJECT EXCLUDE_FROM_ALL ${sources})
  set_target_properties(jh_header_check PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  target_compile_options(jh_header_check PRIVATE ${JH_WARNINGS} -g0 $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O0>)
  # Every library's include paths and definitions, for the headers that use them.
  target_link_libraries(jh_header_check PRIVATE ${ARGN} Qt6::Test GTest::gtest GTest::gmock)
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  if(cores GREATER 8)
    set(cores 8)
  endif()
  add_test(NAME HeaderCheck COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target jh_header_check
    --parallel ${cores})
endfunction()
