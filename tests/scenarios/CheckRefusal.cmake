# Runs PLAYER on SCENARIO in DIR (so messages name the file as given) and
# fails unless it exits with 2, prints nothing on standard output and writes
# exactly the contents of EXPECTED on standard error.
execute_process(
  COMMAND ${PLAYER} ${SCENARIO}
  WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 30)
file(READ ${DIR}/${EXPECTED} expected)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "${SCENARIO}: exit status ${rc}, expected 2\n${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "${SCENARIO}: played although refused:\n${out}")
endif()
if(NOT err STREQUAL expected)
  message(FATAL_ERROR "${SCENARIO}: standard error\n  was:      ${err}  expected: ${expected}")
endif()
