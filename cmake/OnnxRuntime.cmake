# ONNX Runtime as scripts/setup.sh unpacks it into third_party/: the headers,
# and the library for the platform being built, deployed beside the backend.
set(ONNXRUNTIME_ROOT ${CMAKE_SOURCE_DIR}/third_party/onnxruntime)
if(WIN32)
  # Loaded by the backend from its own folder at run time, with DirectML beside it.
  set(ONNXRUNTIME_PACKAGED_LIBRARY ${CMAKE_SOURCE_DIR}/third_party/onnxruntime-windows/onnxruntime.dll)
  set(ONNXRUNTIME_FILE_NAME onnxruntime.dll)
  set(DIRECTML_PACKAGED_LIBRARY ${CMAKE_SOURCE_DIR}/third_party/onnxruntime-windows/DirectML.dll)
else()
  set(ONNXRUNTIME_PACKAGED_LIBRARY ${ONNXRUNTIME_ROOT}/lib/linux-x64/libonnxruntime.so)
  # Deployed under its soname, which is the name the loader looks for beside the backend.
  set(ONNXRUNTIME_FILE_NAME libonnxruntime.so.1)
endif()
if(NOT EXISTS ${ONNXRUNTIME_PACKAGED_LIBRARY} OR NOT EXISTS ${ONNXRUNTIME_ROOT}/include/onnxruntime_c_api.h)
  message(FATAL_ERROR "ONNX Runtime is missing: run scripts/setup.sh first")
endif()

set(ONNXRUNTIME_DEPLOYED_LIBRARY ${SYNAPLEX_DEPLOY_DIR}/${ONNXRUNTIME_FILE_NAME})
file(MAKE_DIRECTORY ${SYNAPLEX_DEPLOY_DIR})
file(COPY_FILE ${ONNXRUNTIME_PACKAGED_LIBRARY} ${ONNXRUNTIME_DEPLOYED_LIBRARY} ONLY_IF_DIFFERENT)

if(WIN32)
  file(COPY_FILE ${DIRECTML_PACKAGED_LIBRARY} ${SYNAPLEX_DEPLOY_DIR}/DirectML.dll ONLY_IF_DIFFERENT)
  add_library(onnxruntime INTERFACE IMPORTED GLOBAL)
else()
  add_library(onnxruntime SHARED IMPORTED GLOBAL)
  set_target_properties(onnxruntime PROPERTIES
    IMPORTED_LOCATION ${ONNXRUNTIME_DEPLOYED_LIBRARY}
    IMPORTED_SONAME ${ONNXRUNTIME_FILE_NAME})
endif()
target_include_directories(onnxruntime SYSTEM INTERFACE ${ONNXRUNTIME_ROOT}/include)
