# Reads every #include "folder/..." in src/ and res/ and fails when a folder
# includes one that the table below does not allow, or when the folders
# include each other in a circle. Run by CTest:
#   cmake -DSOURCE_DIR=<the project> -P cmake/check_dependencies.cmake
#
# Front ends sit on the window controller, the controller on the operations,
# the operations on the protocol, the protocol on the serial port; image,
# ports, files, process and text below whoever uses them. Nothing below the
# controller includes it or the dialog's description (res/), so the core
# knows no window.
cmake_minimum_required(VERSION 3.25)

set(allowed_cli options operations protocol serial text ports process image files res)
set(allowed_qt window options operations protocol serial text ports process image files res)
set(allowed_win32 window options operations protocol serial text ports process image files res)
set(allowed_web window options operations protocol serial text ports process image files res)
set(allowed_window options operations protocol serial text ports process image files res)
set(allowed_operations protocol serial text ports process image files)
set(allowed_ports serial text process)
set(allowed_protocol serial text process)
set(allowed_serial text process)
set(allowed_text "")
set(allowed_options text)
set(allowed_image text)
set(allowed_files "")
set(allowed_process "")
set(allowed_res "")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_dependencies: SOURCE_DIR is not set")
endif()
file(GLOB folders RELATIVE ${SOURCE_DIR}/src LIST_DIRECTORIES true ${SOURCE_DIR}/src/*)
list(FILTER folders EXCLUDE REGEX "\\.")
list(APPEND folders res)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp
     ${SOURCE_DIR}/res/*.h ${SOURCE_DIR}/res/*.h.in)

set(faults "")
foreach(folder IN LISTS folders)
  if(NOT DEFINED allowed_${folder})
    string(APPEND faults "${folder}/ is not in the table\n")
  endif()
  set(uses_${folder} "")
endforeach()

foreach(file IN LISTS files)
  # src/<folder>/..., or res/...
  string(REGEX REPLACE "^src/" "" inside "${file}")
  string(REGEX REPLACE "/.*" "" from "${inside}")
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*" "\\1" to "${line}")
    if(to STREQUAL from OR NOT to IN_LIST folders)
      continue()
    endif()
    list(APPEND uses_${from} ${to})
    if(NOT to IN_LIST allowed_${from})
      string(APPEND faults "${file} includes ${to}/: ${from} may not depend on ${to}\n")
    endif()
  endforeach()
endforeach()

# A circle: a folder that reaches itself through the includes found.
foreach(start IN LISTS folders)
  list(REMOVE_DUPLICATES uses_${start})
  set(reached ${uses_${start}})
  set(queue ${uses_${start}})
  while(queue)
    list(POP_FRONT queue next)
    foreach(to IN LISTS uses_${next})
      if(NOT to IN_LIST reached)
        list(APPEND reached ${to})
        list(APPEND queue ${to})
      endif()
    endforeach()
  endwhile()
  if(start IN_LIST reached)
    string(APPEND faults "${start}/ comes back to itself through the folders it includes: ${reached}\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "check_dependencies:\n${faults}")
endif()
list(LENGTH files count)
message(STATUS "check_dependencies: ${count} files read, every include between folders allowed")
