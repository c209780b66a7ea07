# The Debian interpreter is the one that carries python3-onnx, numpy and skimage.
find_program(SHADELIFT_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# Stops the configuration with a clear message when `modules` cannot be imported.
function(shadelift_require_python_modules modules packages purpose)
  execute_process(
    COMMAND ${SHADELIFT_SYSTEM_PYTHON} -c "import ${modules}"
    RESULT_VARIABLE import_result
    OUTPUT_QUIET ERROR_QUIET)
  if(NOT import_result EQUAL 0)
    message(FATAL_ERROR
      "${SHADELIFT_SYSTEM_PYTHON} cannot import ${modules}, which ${purpose}: install ${packages}")
  endif()
endfunction()
