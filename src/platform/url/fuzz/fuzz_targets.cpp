/*
 * Runs one fuzz input through the URL parser and checks that a successful parse serialises to text
 * that parses again to the identical serialisation. Any breach prints both texts to stderr and
 * aborts, which the fuzzer records as a crash.
 */
#include "platform/url/fuzz/fuzz_targets.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/url.hpp"

namespace vandel::url::fuzz {
namespace {

[[noreturn]] void fail(const char* what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(first.size()),
               first.data(), static_cast<int>(second.size()), second.data());
  std::abort();
}

}  // namespace

void run_url(const std::uint8_t* data, std::size_t size) {
  // Input the parser rejects is not a finding; only accepted URLs are checked.
  auto parsed = parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return;
  // The HTTP client sends the serialisation, so it must mean what the parse meant.
  const std::string href = serialize(*parsed);
  auto again = parse(href);
  // The second text printed here is the parser's error message.
  if (!again) fail("serialisation does not parse", href, again.error());
  const std::string href_again = serialize(*again);
  if (href_again != href) fail("serialisation is not stable", href, href_again);
}

}  // namespace vandel::url::fuzz
