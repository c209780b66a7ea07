# Build-time tools run on the build machine. A cross build compiles them with
# the build machine's own compiler instead of the target's.
#
#   shadelift_host_tool(NAME SOURCES file.cpp... [INCLUDES dir...] [HEADERS file.h...])
#
# sets SHADELIFT_<NAME>_COMMAND to the program to run and SHADELIFT_<NAME>_DEPENDS
# to what a custom command that runs it depends on.
function(shadelift_host_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 tool "" "" "SOURCES;INCLUDES;HEADERS")
  string(TOUPPER ${name} upper)
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${tool_SOURCES})
    target_include_directories(${name} PRIVATE ${tool_INCLUDES})
    set(SHADELIFT_${upper}_COMMAND $<TARGET_FILE:${name}> CACHE INTERNAL "")
    set(SHADELIFT_${upper}_DEPENDS ${name} CACHE INTERNAL "")
    return()
  endif()
  find_program(SHADELIFT_HOST_CXX NAMES c++ g++ REQUIRED)
  set(program ${CMAKE_BINARY_DIR}/host-tools/${name})
  list(TRANSFORM tool_INCLUDES PREPEND -I OUTPUT_VARIABLE include_flags)
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host-tools
    COMMAND ${SHADELIFT_HOST_CXX} -std=c++20 -O2 ${include_flags} ${tool_SOURCES} -o ${program}
    DEPENDS ${tool_SOURCES} ${tool_HEADERS}
    COMMENT "Building the build-machine tool ${name}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${program})
  set(SHADELIFT_${upper}_COMMAND ${program} CACHE INTERNAL "")
  set(SHADELIFT_${upper}_DEPENDS ${name} ${program} CACHE INTERNAL "")
endfunction()
