#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vandel::http {

// The HTTP client's one-line failure texts; the layers above pass them on unchanged.
//   "builder error"                          URL unparsable, or the client cannot be set up
//   "error sending request for url (URL)"    no response head arrived (resolve, connect, TLS,
//                                            connection lost or silent before the head)
//   "error following redirect for url (URL)" a redirect could not be followed (more than 10,
//                                            or from https down to http)
//   "error decoding response body"           the head arrived but the body did not complete,
//                                            stalled, was too large or could not be read
inline constexpr std::string_view kBodyErrorText = "error decoding response body";

inline Error builder_error() {
  return make_error("builder error");
}
inline Error sending_error(const std::string& url) {
  return make_error("error sending request for url (" + url + ")");
}
inline Error redirect_error(const std::string& url) {
  return make_error("error following redirect for url (" + url + ")");
}
inline Error body_error() {
  return make_error(std::string(kBodyErrorText));
}

}  // namespace vandel::http
