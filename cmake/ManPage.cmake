# Writes a program's man page from its own --help and --version (help2man),
# so the page never says other than the program. With VERBS set, a VERBS
# section holds each verb's own --help, the verbs as the program lists them.
#
# INCLUDE names a help2man include file of sections written by hand
# (EXAMPLES, EXIT STATUS), added as they are.
#
#   cmake -DHELP2MAN=help2man -DPROGRAM=path -DNAME="what it is" -DOUTPUT=x.1
#         [-DVERBS=ON] [-DSEE_ALSO="other(1)"] [-DINCLUDE=x.h2m] -P ManPage.cmake

# CMake lists split at ';' and keep '[...]' together: both are held apart
# while help text travels as a list of lines.
function(help_lines out text)
  string(REPLACE ";" "@SEMI@" text "${text}")
  string(REPLACE "[" "@OPEN@" text "${text}")
  string(REPLACE "]" "@CLOSE@" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One line of help as roff text: backslashes and minus signs escaped, no
# control character at its start.
function(roff out line)
  string(REPLACE "@SEMI@" ";" line "${line}")
  string(REPLACE "@OPEN@" "[" line "${line}")
  string(REPLACE "@CLOSE@" "]" line "${line}")
  string(REPLACE "\\" "\\e" line "${line}")
  string(REPLACE "-" "\\-" line "${line}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

function(run_help out)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${rc})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A verb's help: its summary, usage and closing text as paragraphs, each
# argument and option as a tagged paragraph (CLI11 puts the description in
# a column, or on the lines below a long name).
function(verb_section out verb)
  run_help(text ${verb})
  help_lines(lines "${text}")
  set(roffed ".SS ${verb}\n")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    elseif(line MATCHES "^                ( *)(.*)$")
      roff(desc "${CMAKE_MATCH_2}")
      string(APPEND roffed "${desc}\n")
    elseif(line MATCHES "^  ([^ ]+( [^ ]+)*)  +(.*)$")
      roff(term "${CMAKE_MATCH_1}")
      roff(desc "${CMAKE_MATCH_3}")
      string(APPEND roffed ".TP\n\\fB${term}\\fR\n${desc}\n")
    elseif(line MATCHES "^  (.*)$")
      roff(term "${CMAKE_MATCH_1}")
      string(APPEND roffed ".TP\n\\fB${term}\\fR\n")
    elseif(line MATCHES "^(Usage:|[A-Z][a-z]+:$)(.*)$")
      roff(rest "${CMAKE_MATCH_2}")
      string(APPEND roffed ".PP\n\\fB${CMAKE_MATCH_1}\\fR${rest}\n")
    else()
      roff(para "${line}")
      string(APPEND roffed ".PP\n${para}\n")
    endif()
  endforeach()
  set(${out} "${roffed}" PARENT_SCOPE)
endfunction()

set(include "")
if(VERBS)
  run_help(main)
  help_lines(lines "${main}")
  set(listed FALSE)
  string(APPEND include "[VERBS]\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(Subcommands|SUBCOMMANDS):")
      set(listed TRUE)
    elseif(listed AND line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
      verb_section(section ${CMAKE_MATCH_1})
      string(APPEND include "${section}")
    elseif(listed AND line STREQUAL "")
      break()
    endif()
  endforeach()
  if(NOT listed)
    message(FATAL_ERROR "${PROGRAM} --help lists no verbs")
  endif()
endif()
if(SEE_ALSO)
  string(APPEND include "[SEE ALSO]\n.BR ${SEE_ALSO}\n")
endif()
if(INCLUDE)
  file(READ "${INCLUDE}" written)
  string(APPEND include "${written}")
endif()
get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${OUTPUT}.include" "${include}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info "--name=${NAME}" "--include=${OUTPUT}.include"
          "--output=${OUTPUT}.new" "${PROGRAM}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM} (${rc})")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
