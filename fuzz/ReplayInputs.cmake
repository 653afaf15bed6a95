# Runs a fuzz target once over every file of a folder; fails when any of
# them makes it fail. An empty folder passes.
file(GLOB inputs LIST_DIRECTORIES false "${INPUTS}/*")
list(FILTER inputs EXCLUDE REGEX "/README[^/]*$")
if(NOT inputs)
  message(STATUS "No inputs in ${INPUTS}")
  return()
endif()
execute_process(COMMAND "${FUZZER}" -timeout=60 ${inputs} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed on an input of ${INPUTS}")
endif()
