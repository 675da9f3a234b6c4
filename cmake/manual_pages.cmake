# Manual pages for the programs, made from their --help at build time so that
# they never tell a different story; help2man when there is one. They are
# installed gzipped, as Debian's policy asks.
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
set(kv_man_dir ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${kv_man_dir})
set(kv_man_entries
    "kvupdate-cli|service a GPS speed-camera detector over a serial port"
    "kvupdate-devicesim|a simulated speed-camera detector on a pseudo-terminal")
if(TARGET kvupdate)
  list(APPEND kv_man_entries "kvupdate|the window that services a GPS speed-camera detector")
endif()
set(kv_man_pages)
foreach(entry ${kv_man_entries})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 summary)
  set(page ${kv_man_dir}/${program}.1)
  if(HELP2MAN)
    set(write_page ${HELP2MAN} --no-info --no-discard-stderr "--name=${summary}"
                   --output=${page} $<TARGET_FILE:${program}>)
  else()
    set(write_page ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
                   "-DSUMMARY=${summary}" -DPAGE=${page} -P
                   ${PROJECT_SOURCE_DIR}/cmake/man_from_help.cmake)
  endif()
  # -n leaves the time and name out of the archive, so that a rebuild gives
  # the same bytes.
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${write_page}
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/man_from_help.cmake
    COMMENT "Writing the manual page of ${program}")
  list(APPEND kv_man_pages ${page}.gz)
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${kv_man_pages})
install(FILES ${kv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
