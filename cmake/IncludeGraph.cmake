# Dependencies point down only, checked on every source file's #include lines:
#  - the model and logic folders (app/ profiles/ controller/ automation/ capture/
#    support/, the ports platform/*.h and platform/sim/) include no Qt and no view,
#    and, their tests aside, no backend (platform/linux/, platform/qt/);
#  - the views (ui/, their tests aside) include no Linux backend (platform/linux/);
#  - the backends (platform/linux/, platform/qt/), their tests too, include no view:
#    what a backend's test drives is the logic above the port (the Tilt Run bridge in
#    app/ for the WebEngine page), never a view;
#  - only program/ includes the Linux backends and the views together.
# Run at configure time (include() this file, then jh_check_include_graph(<source
# folder>)) and as a test, since an include added to a file re-runs no configure:
#   cmake -DJH_SOURCE_DIR=<source folder> -P IncludeGraph.cmake

function(_jh_include_lines path out)
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(jh_check_include_graph root)
  set(problems "")

  set(logic_patterns "")
  foreach(folder app profiles controller automation capture support platform/sim)
    list(APPEND logic_patterns ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
  endforeach()
  file(GLOB_RECURSE logic RELATIVE ${root} ${logic_patterns})
  file(GLOB ports RELATIVE ${root} ${root}/platform/*.h ${root}/platform/*.cpp)
  foreach(file ${logic} ${ports})
    _jh_include_lines(${root}/${file} lines)
    foreach(line ${lines})
      if(line MATCHES "<(Qt?[A-Z][A-Za-z]*)[/>]")
        list(APPEND problems "${file} includes Qt (${CMAKE_MATCH_1}): the model and logic folders stay free of Qt")
      elseif(line MATCHES "[\"<](ui/[^\">]*)")
        list(APPEND problems "${file} includes the view header ${CMAKE_MATCH_1}: the model and logic folders are below the views")
      elseif(NOT file MATCHES "Tests\\.cpp$" AND line MATCHES "[\"<](platform/(linux|qt)/[^\">]*)")
        list(APPEND problems "${file} includes the backend header ${CMAKE_MATCH_1}: the model and logic reach the system through the ports")
      endif()
    endforeach()
  endforeach()

  file(GLOB_RECURSE backends RELATIVE ${root} ${root}/platform/linux/*.h ${root}/platform/linux/*.cpp
    ${root}/platform/qt/*.h ${root}/platform/qt/*.cpp)
  foreach(file ${backends})
    _jh_include_lines(${root}/${file} lines)
    foreach(line ${lines})
      if(line MATCHES "[\"<](ui/[^\">]*)")
        list(APPEND problems "${file} includes the view header ${CMAKE_MATCH_1}: the backends are below the views")
      endif()
    endforeach()
  endforeach()

  file(GLOB_RECURSE views RELATIVE ${root} ${root}/ui/*.h ${root}/ui/*.cpp)
  # A test plugs in what it needs, a real backend too: it is no view.
  list(FILTER views EXCLUDE REGEX "Tests\\.cpp$")
  foreach(file ${views})
    _jh_include_lines(${root}/${file} lines)
    foreach(line ${lines})
      if(line MATCHES "[\"<](platform/linux/[^\">]*)")
        list(APPEND problems "${file} includes the backend header ${CMAKE_MATCH_1}: views reach the system through ViewServices")
      endif()
    endforeach()
  endforeach()

  # Every source folder but program/ and ui/ (checked above), and the build folders kept in the tree.
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  set(patterns "")
  foreach(top ${tops})
    if(IS_DIRECTORY ${root}/${top} AND NOT top MATCHES "^(program|ui|build|\\.)")
      list(APPEND patterns ${root}/${top}/*.h ${root}/${top}/*.cpp)
    endif()
  endforeach()
  file(GLOB_RECURSE others RELATIVE ${root} ${patterns})
  foreach(file ${others})
    _jh_include_lines(${root}/${file} lines)
    set(backend "")
    set(view "")
    foreach(line ${lines})
      if(line MATCHES "[\"<](platform/linux/[^\">]*)")
        set(backend ${CMAKE_MATCH_1})
      elseif(line MATCHES "[\"<](ui/[^\">]*)")
        set(view ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(backend AND view)
      list(APPEND problems "${file} includes both ${backend} and ${view}: only program/ joins the backends and the views")
    endif()
  endforeach()

  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Dependencies must point down only:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND JH_SOURCE_DIR)
  jh_check_include_graph(${JH_SOURCE_DIR})
endif()
