# ONNX Runtime as scripts/setup.sh unpacks it into third_party/onnxruntime.
set(ONNXRUNTIME_ROOT ${CMAKE_SOURCE_DIR}/third_party/onnxruntime)
set(ONNXRUNTIME_PACKAGED_LIBRARY ${ONNXRUNTIME_ROOT}/lib/linux-x64/libonnxruntime.so)
if(NOT EXISTS ${ONNXRUNTIME_PACKAGED_LIBRARY})
  message(FATAL_ERROR "ONNX Runtime is missing: run scripts/setup.sh first")
endif()

# Deployed under its soname, which is the name the loader looks for beside the backend.
set(ONNXRUNTIME_FILE_NAME libonnxruntime.so.1)
set(ONNXRUNTIME_DEPLOYED_LIBRARY ${SYNAPLEX_DEPLOY_DIR}/${ONNXRUNTIME_FILE_NAME})
file(MAKE_DIRECTORY ${SYNAPLEX_DEPLOY_DIR})
file(COPY_FILE ${ONNXRUNTIME_PACKAGED_LIBRARY} ${ONNXRUNTIME_DEPLOYED_LIBRARY} ONLY_IF_DIFFERENT)

add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_LOCATION ${ONNXRUNTIME_DEPLOYED_LIBRARY}
  IMPORTED_SONAME ${ONNXRUNTIME_FILE_NAME})
target_include_directories(onnxruntime SYSTEM INTERFACE ${ONNXRUNTIME_ROOT}/include)
