# Runs frame_hash from the Linux build and, under Wine, from the Windows build, and
# fails unless both print the same hashes.
execute_process(COMMAND ${LINUX_TOOL} OUTPUT_VARIABLE linux RESULT_VARIABLE linux_status)
execute_process(COMMAND ${WINE} ${WINDOWS_TOOL} OUTPUT_VARIABLE windows RESULT_VARIABLE windows_status)
string(REPLACE "\r" "" windows "${windows}")
if(NOT linux_status EQUAL 0 OR NOT windows_status EQUAL 0)
  message(FATAL_ERROR "frame_hash failed: Linux ${linux_status}, Windows ${windows_status}")
endif()
if(NOT linux STREQUAL windows)
  message(FATAL_ERROR "The builds draw different pixels.\nLinux:\n${linux}\nWindows:\n${windows}")
endif()
message("Same pixels on both builds:\n${linux}")
