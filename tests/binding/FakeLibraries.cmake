# The stand-in plug-in file and the fake backends, built from one source with
# different exports and versions, as modules in fake_library_dir: the tests of
# the loader and of the engine copy them into plug-in layouts of their own.
# The target fake_libraries builds them all.
set(fake_library_dir ${CMAKE_CURRENT_BINARY_DIR}/fake-libraries)
set(fake_sources_dir ${CMAKE_CURRENT_LIST_DIR})
add_custom_target(fake_libraries)
function(add_fake_library name source)
  add_library(${name} MODULE ${fake_sources_dir}/${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/shared)
  target_compile_definitions(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${fake_library_dir})
  add_dependencies(fake_libraries ${name})
endfunction()
add_fake_library(FakePlugIn FakePlugIn.cpp)
add_fake_library(FakeBackendWithoutLoadModelEx FakeBackend.cpp FAKE_WITHOUT_LOAD_MODEL_EX)
add_fake_library(FakeBackendWithoutDeviceName FakeBackend.cpp FAKE_WITHOUT_DEVICE_NAME)
add_fake_library(FakeBackendVersion12054 FakeBackend.cpp FAKE_VERSION=1.2054f)
add_fake_library(FakeBackendVersion1206 FakeBackend.cpp FAKE_VERSION=1.206f)
add_fake_library(FakeBackendVersionNaN FakeBackend.cpp FAKE_VERSION=NAN)
add_fake_library(FakeBackendWithoutContext FakeBackend.cpp FAKE_CONTEXT_FAILS)
