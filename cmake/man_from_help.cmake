# Writes a plain manual page around a program's --help, for machines without
# help2man. Run as: cmake -DPROGRAM=... -DNAME=... -DSUMMARY=... -DPAGE=... -P
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
# roff reads a backslash as an escape and a leading dot or quote as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" title)
file(WRITE ${PAGE} ".TH ${title} 1 \"\" \"${version}\" \"User Commands\"\n"
                   ".SH NAME\n${NAME} \\- ${SUMMARY}\n"
                   ".SH DESCRIPTION\n.nf\n${help}.fi\n")
