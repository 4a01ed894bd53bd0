# cmake -DINPUT=file -DOUTPUT=file.gz -P gzip_file.cmake
# Debian compresses changelogs and manual pages with gzip -9n: the -n leaves
# the name and time out of the header, so the same input gives the same bytes.
execute_process(COMMAND gzip -9nc ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip ${INPUT} failed: ${result}")
endif()
