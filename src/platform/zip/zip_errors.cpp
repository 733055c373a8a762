/*
 * Wraps an OS error code's system text as a zip i/o error.
 */
#include "platform/zip/zip_errors.hpp"

#include "platform/os/os_error.hpp"

namespace vandel::zip::errors {

Error io_code(int code) {
  return io(os::os_error_text(code));
}

}  // namespace vandel::zip::errors
