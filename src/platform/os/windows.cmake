# The Windows backends of the portable headers. The file functions (file.hpp) follow once
# their portable interface settles; until then only what needs no file layer builds.
add_library(vandel_os STATIC
  os_error_win.cpp
  executable_path_win.cpp
  process_win.cpp
  url_handler_win.cpp
  wide_text_win.cpp)
target_link_libraries(vandel_os PUBLIC vandel_common PRIVATE shell32 ole32)
vandel_expose_folder(vandel_os platform/os)
