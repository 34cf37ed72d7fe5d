# Writes the program's shell completion scripts from its own command line,
# so they never offer other than the program takes.
#
#   cmake -DPROGRAM=path -DDIR=folder -P Completion.cmake
#
# DIR/tessellon-cli (bash), DIR/_tessellon-cli (zsh), DIR/tessellon-cli.fish.
file(MAKE_DIRECTORY "${DIR}")
foreach(shell_file IN ITEMS "bash;tessellon-cli" "zsh;_tessellon-cli" "fish;tessellon-cli.fish")
  list(GET shell_file 0 shell)
  list(GET shell_file 1 name)
  execute_process(COMMAND "${PROGRAM}" completion ${shell} OUTPUT_FILE "${DIR}/${name}.new"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} completion ${shell} failed (${rc})")
  endif()
  file(RENAME "${DIR}/${name}.new" "${DIR}/${name}")
endforeach()
