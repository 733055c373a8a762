# The Windows backends of the portable headers.
add_library(vandel_os STATIC
  os_error_win.cpp
  console_win.cpp
  executable_path_win.cpp
  file_win.cpp
  folder_win.cpp
  process_win.cpp
  unique_handle_win.cpp
  url_handler_win.cpp
  wide_text_win.cpp)
target_link_libraries(vandel_os PUBLIC vandel_common PRIVATE shell32 ole32 ntdll)
vandel_expose_folder(vandel_os platform/os)
