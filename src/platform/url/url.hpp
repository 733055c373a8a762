#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vandel::url {

// An http or https URL, parsed by the WHATWG URL Standard's rules for special schemes.
struct Url {
  std::string scheme;  // "http" or "https"
  std::string username;
  std::string password;
  std::string host;                     // serialised host: ASCII domain, IPv4, or [IPv6]
  std::optional<std::uint16_t> port;    // unset for the scheme's default port
  std::string path;                     // always begins with "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
};

// Parses an absolute http/https URL. Anything else (other schemes, bad hosts or ports)
// is an error.
Result<Url> parse(std::string_view input);

// The URL's serialisation ("href").
std::string serialize(const Url& url);

}  // namespace vandel::url
