// GIO resolves the handler from the XDG configuration (mimeapps.list, .desktop files) and
// spawns it from an argument vector; the URL is never part of a shell command line.
#include <gio/gio.h>

#include <cerrno>

#include "platform/os/glib_ptr.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/url_handler.hpp"

namespace vandel::os {
namespace {

// The errno behind a spawn failure, when GLib's code names one; 0 otherwise.
int errno_of_spawn_error(int code) {
  switch (code) {
    case G_SPAWN_ERROR_ACCES:
      return EACCES;
    case G_SPAWN_ERROR_PERM:
      return EPERM;
    case G_SPAWN_ERROR_TOO_BIG:
      return E2BIG;
    case G_SPAWN_ERROR_NOEXEC:
      return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG:
      return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT:
      return ENOENT;
    case G_SPAWN_ERROR_NOMEM:
      return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR:
      return ENOTDIR;
    case G_SPAWN_ERROR_LOOP:
      return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY:
      return ETXTBSY;
    case G_SPAWN_ERROR_IO:
      return EIO;
    case G_SPAWN_ERROR_NFILE:
      return ENFILE;
    case G_SPAWN_ERROR_MFILE:
      return EMFILE;
    case G_SPAWN_ERROR_INVAL:
      return EINVAL;
    case G_SPAWN_ERROR_ISDIR:
      return EISDIR;
    case G_SPAWN_ERROR_LIBBAD:
      return ELIBBAD;
    default:
      return 0;
  }
}

// Spawn failures carry an errno and take the usual OS error form; lookup failures (no
// handler for the scheme) have no error number, so GIO's own message is the text.
std::string describe(const GError* error) {
  if (error == nullptr) return "The URL could not be opened";
  if (error->domain == G_SPAWN_ERROR) {
    const int code = errno_of_spawn_error(error->code);
    if (code != 0) return os_error_text(code);
  }
  if (error->message == nullptr || error->message[0] == '\0') return "The URL could not be opened";
  return error->message;
}

}  // namespace

Status open_with_default_handler(const std::string& url) {
  // Handlers take a C string: a URL cut short at an embedded NUL would be another URL.
  if (url.find('\0') != std::string::npos) return make_error(os_error_text(EINVAL));
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) return {};
  glib::ErrorPtr error(raw_error);
  return make_error(describe(error.get()));
}

}  // namespace vandel::os
