# Run by cpack on the staged files before it makes a Debian package:
# - the programs in bin/ stripped as Debian's dh_strip does: no symbols, and neither the
#   compilers' .comment nor the .note section;
# - LICENSE removed: a Debian package carries its licence in
#   usr/share/doc/<package>/copyright, made from LICENSE, and a second copy is one too many.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")

set(programs ${staged})
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
if(NOT programs)
  message(FATAL_ERROR "deb_staging.cmake: no program staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
if(NOT CPACK_BW_STRIP)
  message(FATAL_ERROR "deb_staging.cmake: no strip tool was found when the build was configured")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_BW_STRIP}" --remove-section=.comment --remove-section=.note
                          "${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_staging.cmake: ${CPACK_BW_STRIP} failed on ${program}: ${status}")
  endif()
endforeach()

set(licenses ${staged})
list(FILTER licenses INCLUDE REGEX "/share/doc/blotterwhimsey/LICENSE$")
if(NOT licenses)
  message(FATAL_ERROR "deb_staging.cmake: no LICENSE staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
file(REMOVE ${licenses})
