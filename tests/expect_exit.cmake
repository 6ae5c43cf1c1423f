# Runs COMMAND (a list) and checks that it exits with STATUS and writes exactly OUTPUT
# and a line end to standard output.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status '${status}', expected ${STATUS}")
endif()
if(NOT output STREQUAL "${OUTPUT}\n")
  message(FATAL_ERROR "output '${output}', expected '${OUTPUT}' and a line end")
endif()
message(STATUS "exit status ${status}, output '${OUTPUT}'")
