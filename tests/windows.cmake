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

# The support the portable tests share: temp folders and tree snapshots (the HTTPS test
# server is a Linux program; the tests that need one run natively or drive the CLI).
add_library(vandel_test_support_win STATIC support/temp_dir.cpp support/tree_snapshot.cpp)
target_include_directories(vandel_test_support_win PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(vandel_test_support_win PUBLIC GTest::gtest_main)

function(vandel_add_win_test name)
  cmake_parse_arguments(T "" "FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vandel_test_support_win ${T_LIBS})
  if(NOT T_FILTER)
    set(T_FILTER "*")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 TEST_FILTER ${T_FILTER}
    PROPERTIES TIMEOUT 300)
endfunction()

vandel_add_win_test(os_folder_win_test SOURCES platform/os/folder_win_test.cpp LIBS vandel_os)
# Left out: tests that plant symbolic links (Wine cannot make them; the folder backend's
# own test refuses junctions and links on Windows) and the Linux executable-path probe
# (/proc/self/exe; os_win_test covers GetModuleFileNameW).
vandel_add_win_test(state_test SOURCES state/patch_level_test.cpp state/installation_test.cpp
  LIBS vandel_state
  FILTER "-*DanglingLink*:*NotWhileAPartialDownloadIsLeft:*ThroughALink:ClientFolder.*")
vandel_add_win_test(zip_corpus_test SOURCES platform/zip/corpus_replay_test.cpp
  LIBS vandel_zip_fuzz_targets)
target_compile_definitions(zip_corpus_test PRIVATE VANDEL_ZIP_CORPUS="${CMAKE_CURRENT_SOURCE_DIR}/platform/zip/corpus")

# SHA-256 from Windows CNG, signatures from libsodium: the portable known answers.
vandel_add_win_test(crypto_test SOURCES platform/crypto/crypto_test.cpp LIBS vandel_crypto)

vandel_add_win_test(admin_files_win_test SOURCES admin/files_win_test.cpp
  LIBS vandel_admin_core advapi32)

# vandel-cli.exe end to end under Wine, against a local HTTPS server (Python, throwaway CA);
# compared with the Linux build's run when VANDEL_LINUX_CLI names its vandel-cli.
find_program(PYTHON3_PROGRAM python3 REQUIRED)
add_test(NAME windows_cli_flow
  COMMAND ${PYTHON3_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows_cli_flow.py
    --wine-run ${PROJECT_SOURCE_DIR}/cmake/wine-run --prefix ${CMAKE_BINARY_DIR}/wine-prefix
    --cli $<TARGET_FILE:vandel-cli> --stub $<TARGET_FILE:os_recording_stub>)
set_tests_properties(windows_cli_flow PROPERTIES TIMEOUT 900)

# vandel-admin.exe under Wine: a key, a client, a patch and a signature made there, then
# checked by its own verify, by Python's zip reader and, when VANDEL_LINUX_ADMIN names the
# Linux build's vandel-admin, by that (whose run on the same trees must give the same bytes).
add_test(NAME windows_admin_flow
  COMMAND ${PYTHON3_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows_admin_flow.py
    --wine-run ${PROJECT_SOURCE_DIR}/cmake/wine-run --prefix ${CMAKE_BINARY_DIR}/wine-prefix
    --admin $<TARGET_FILE:vandel-admin>)
set_tests_properties(windows_admin_flow PROPERTIES TIMEOUT 900)

# The WebView2 SDK's header compiles with mingw-w64 (for the Windows window to come).
set(VANDEL_WEBVIEW2_INCLUDE "" CACHE PATH "The WebView2 SDK's build/native/include folder")
if(VANDEL_WEBVIEW2_INCLUDE)
  add_library(webview2_header_check OBJECT platform/webview/webview2_header_check_win.cpp)
  target_include_directories(webview2_header_check PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/webview/win_sdk_shim)
  target_include_directories(webview2_header_check SYSTEM PRIVATE ${VANDEL_WEBVIEW2_INCLUDE})
endif()
include(platform/webview/windows.cmake)
