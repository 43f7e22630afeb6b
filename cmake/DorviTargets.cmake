# dorvi_library(NAME DEPS...): a static library of every .cpp in the current folder.
function(dorvi_library name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    # Not written yet: a header-only placeholder keeps the dependents configurable.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# dorvi_test(NAME DEPS...): one GoogleTest program of every .cpp in the current folder,
# with the test-support library (tests/support).
function(dorvi_test name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} dorvi_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    DORVI_BIN_DIR="${DORVI_BIN_DIR}"
    DORVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DORVI_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "DORVI_BIN_DIR=${DORVI_BIN_DIR}")
endfunction()

# dorvi_qpdf_sources(FILE...): marks the files that include qpdf's headers. clang 14
# cannot compile those headers as C++20 with GCC 12's standard library (std::vector's
# constexpr destructor is instantiated for a class still being defined), so there these
# files are compiled as C++17, with C++20 features our own headers use allowed.
function(dorvi_qpdf_sources)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-std=c++17;-Wno-c++20-extensions")
  endif()
endfunction()
