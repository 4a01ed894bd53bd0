# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... -DINCLUDE=file.h2m
#       -DOUTPUT=prog.1.gz -P help2man.cmake
# One manual page from the program's own --help. The version is given rather
# than asked for, so a program without --version still gets its page and every
# page carries the project's one version. The help texts quote the window's
# Chinese captions, which help2man's default C locale would turn into '?'.
get_filename_component(page ${OUTPUT} NAME_WE)
set(roff ${OUTPUT}.roff)
set(include_args)
if(INCLUDE)
  set(include_args --include=${INCLUDE})
endif()
execute_process(
  COMMAND ${HELP2MAN} --no-info --locale=C.UTF-8 --section=1 --name=${NAME} --version-string=${VERSION}
          ${include_args} --output=${roff} ${PROGRAM}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM} failed (${result}): ${errors}")
endif()
execute_process(COMMAND gzip -9nc ${roff} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
file(REMOVE ${roff})
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip ${OUTPUT} failed: ${result}")
endif()
