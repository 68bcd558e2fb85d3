# The fence of the folders' include roots holds only for includes by a folder's own
# name: a quoted include by a relative path ("../recorder/sample_masking.h") is found
# beside the including file, in the source tree, whatever the target links; so is one
# by an absolute path. This script, run as a test, fails on every such include in the
# source files under SOURCE_DIR (the build trees and fetched sources left out).
#   cmake -DSOURCE_DIR=<dir> -P CheckIncludes.cmake
cmake_policy(SET CMP0009 NEW) # a link in the tree (fetched sources) is not followed
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckIncludes.cmake: give -DSOURCE_DIR=<dir>")
endif()
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.c ${SOURCE_DIR}/*.cpp
     ${SOURCE_DIR}/*.rc ${SOURCE_DIR}/*.rc.in ${SOURCE_DIR}/*.idl)
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "^(build|\\.deps|\\.git)/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*(include|import)[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(line MATCHES "[\"<]([^\">]*)[\">]")
      set(path "${CMAKE_MATCH_1}")
      if(path MATCHES "(^|[/\\\\])\\.\\.([/\\\\]|$)" OR path MATCHES "^([/\\\\]|[A-Za-z]:)")
        string(APPEND found "\n  ${source}: ${line}")
      endif()
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that reach past the folders' include roots:${found}")
endif()
message(STATUS "every include names a folder's header by the folder's name")
