#include "launch/open_url.hpp"

#include <array>
#include <string_view>

#include "common/ascii.hpp"
#include "platform/os/url_handler.hpp"

namespace vandel {
namespace {

// Absolute web, mail and phone addresses only: anything else (a path, file:, a UNC path,
// another program's scheme) could make the system run or reach something the player
// never meant to, with the patcher's rights.
bool is_allowed_address(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(url.substr(0, colon));
  const auto rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
  }
  return (scheme == "mailto" || scheme == "tel") && !rest.empty();
}

}  // namespace

// Otherwise the text is the page's to choose; it goes to the handler exactly as given.
Status open_url(const std::string& url) {
  if (!is_allowed_address(url)) return make_error("Endereço não permitido: " + url);
  return os::open_with_default_handler(url);
}

}  // namespace vandel
