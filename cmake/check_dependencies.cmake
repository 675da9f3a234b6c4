# Reads every #include "folder/..." in src/ and fails when a folder includes
# one that the table below does not allow, or when the folders include each
# other in a circle. Run by CTest:
#   cmake -DSOURCE_DIR=<the project> -P cmake/check_dependencies.cmake
#
# Front ends sit on the operations; the operations on the link, the ports, the
# image and the window; nothing below includes anything above. res/ is data
# that any folder may read.
cmake_minimum_required(VERSION 3.25)

set(allowed_cli operations protocol serial text ports process image window files)
set(allowed_qt operations protocol serial text ports process image window files)
set(allowed_win32 operations protocol serial text ports process image window files)
set(allowed_web operations protocol serial text ports process image window files)
set(allowed_operations protocol serial text ports process image window files)
set(allowed_ports serial text process)
set(allowed_protocol serial text process window)
set(allowed_serial text process)
set(allowed_text "")
set(allowed_image "")
set(allowed_files "")
set(allowed_window "")
set(allowed_process "")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_dependencies: SOURCE_DIR is not set")
endif()
file(GLOB folders RELATIVE ${SOURCE_DIR}/src LIST_DIRECTORIES true ${SOURCE_DIR}/src/*)
list(FILTER folders EXCLUDE REGEX "\\.")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)

set(faults "")
foreach(folder IN LISTS folders)
  if(NOT DEFINED allowed_${folder})
    string(APPEND faults "src/${folder}/ is not in the table\n")
  endif()
  set(uses_${folder} "")
endforeach()

foreach(file IN LISTS files)
  string(REGEX REPLACE "/.*" "" from "${file}")
  file(STRINGS ${SOURCE_DIR}/src/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*" "\\1" to "${line}")
    if(to STREQUAL from OR NOT to IN_LIST folders)
      continue()
    endif()
    list(APPEND uses_${from} ${to})
    if(NOT to IN_LIST allowed_${from})
      string(APPEND faults "src/${file} includes ${to}/: ${from} may not depend on ${to}\n")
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
    string(APPEND faults "src/${start}/ comes back to itself through the folders it includes: ${reached}\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "check_dependencies:\n${faults}")
endif()
list(LENGTH files count)
message(STATUS "check_dependencies: ${count} files read, every include between folders allowed")
