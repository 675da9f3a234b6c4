# Manual pages for the command-line programs, made from their --help at build
# time so that they never tell a different story; help2man when there is one.
find_program(HELP2MAN help2man)
set(kv_man_dir ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${kv_man_dir})
set(kv_man_pages)
foreach(entry
        "kvupdate-cli|service a GPS speed-camera detector over a serial port"
        "kvupdate-devicesim|a simulated speed-camera detector on a pseudo-terminal")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 summary)
  set(page ${kv_man_dir}/${program}.1)
  if(HELP2MAN)
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr "--name=${summary}" --output=${page}
              $<TARGET_FILE:${program}>
      DEPENDS ${program}
      COMMENT "Writing the manual page of ${program}")
  else()
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
              "-DSUMMARY=${summary}" -DPAGE=${page} -P ${PROJECT_SOURCE_DIR}/cmake/man_from_help.cmake
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/man_from_help.cmake
      COMMENT "Writing the manual page of ${program}")
  endif()
  list(APPEND kv_man_pages ${page})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${kv_man_pages})
install(FILES ${kv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
