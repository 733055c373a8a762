# The WebView2 window's tests in the Windows build (included from tests/windows.cmake).
if(NOT TARGET vandel_webview)
  return()
endif()

# The patcher's start, standing in for vandel-patcher.exe until the command core links.
add_executable(webview_window_start ${CMAKE_CURRENT_LIST_DIR}/window_start_win.cpp)
target_link_libraries(webview_window_start PRIVATE vandel_webview vandel_patcher_resources)
set_target_properties(webview_window_start PROPERTIES WIN32_EXECUTABLE ON)

# No runtime here: one line on stderr and exit status 101, before any window.
add_test(NAME webview_start_without_runtime
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/start_failure_check.sh
    ${PROJECT_SOURCE_DIR}/cmake/wine-run ${CMAKE_BINARY_DIR}/wine-prefix
    $<TARGET_FILE:webview_window_start>)
set_tests_properties(webview_start_without_runtime PROPERTIES TIMEOUT 300)

# Resources, subsystem and imports read back from the built program.
find_program(PYTHON3 python3 REQUIRED)
add_test(NAME webview_executable_resources
  COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_exe_resources.py
    $<TARGET_FILE:webview_window_start> ${PROJECT_SOURCE_DIR}/icons/icon.ico)

# The runtime's registry search and the UI thread's queue, under Wine.
add_executable(webview_win_test ${CMAKE_CURRENT_LIST_DIR}/win_runtime_loader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_ui_queue_test.cpp)
target_link_libraries(webview_win_test PRIVATE vandel_webview GTest::gtest_main advapi32 user32)
target_include_directories(webview_win_test PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/webview/win_sdk_shim)
target_include_directories(webview_win_test SYSTEM PRIVATE ${VANDEL_WEBVIEW2_INCLUDE})
gtest_discover_tests(webview_win_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 PROPERTIES TIMEOUT 300)
