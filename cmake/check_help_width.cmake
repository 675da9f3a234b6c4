# Fails when a program's --help has a line wider than a terminal's 80 columns.
# Run as: cmake -DPROGRAM=<the program> -P cmake/check_help_width.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
string(REPLACE "\n" ";" lines "${help}")
foreach(line IN LISTS lines)
  string(LENGTH "${line}" width)
  if(width GREATER 80)
    message(SEND_ERROR "${width} columns: ${line}")
  endif()
endforeach()
