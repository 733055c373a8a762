# Windows build: the tests that the Windows layers pass so far, run under Wine by ctest
# (CMAKE_CROSSCOMPILING_EMULATOR). GoogleTest is built for the target from the source
# that Debian's googletest package installs.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_executable(os_recording_stub platform/os/recording_stub_win.cpp)
target_link_options(os_recording_stub PRIVATE -municode)
target_link_libraries(os_recording_stub PRIVATE shell32)

add_executable(os_win_test platform/os/os_win_test.cpp)
target_link_libraries(os_win_test PRIVATE vandel_os GTest::gtest_main advapi32)
target_compile_definitions(os_win_test PRIVATE VANDEL_RECORDING_STUB=L"$<TARGET_FILE:os_recording_stub>")
add_dependencies(os_win_test os_recording_stub)
# Wine makes its prefix on the first run: allow it time.
gtest_discover_tests(os_win_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 PROPERTIES TIMEOUT 300)

# Portable tests that need no file layer: the same sources as on Linux.
add_executable(url_test platform/url/url_test.cpp)
target_link_libraries(url_test PRIVATE vandel_url GTest::gtest_main)
gtest_discover_tests(url_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 PROPERTIES TIMEOUT 300)

# The WebView2 SDK's header compiles with mingw-w64 (for the Windows window to come).
set(VANDEL_WEBVIEW2_INCLUDE "" CACHE PATH "The WebView2 SDK's build/native/include folder")
if(VANDEL_WEBVIEW2_INCLUDE)
  add_library(webview2_header_check OBJECT platform/webview/webview2_header_check_win.cpp)
  target_include_directories(webview2_header_check PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/webview/win_sdk_shim)
  target_include_directories(webview2_header_check SYSTEM PRIVATE ${VANDEL_WEBVIEW2_INCLUDE})
endif()
include(platform/webview/windows.cmake)
