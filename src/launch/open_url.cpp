#include "launch/open_url.hpp"

#include "platform/os/url_handler.hpp"

namespace vandel {

// The text is the page's to choose; it goes to the handler exactly as given.
Status open_url(const std::string& url) {
  return os::open_with_default_handler(url);
}

}  // namespace vandel
