#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vandel::url::detail {

// Parses the host of a special URL (domain, IPv4 in any number form, or "[IPv6]") and
// returns its serialisation, or nothing when the host is invalid.
std::optional<std::string> parse_special_host(std::string_view input);

// Percent-decodes the text; "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace vandel::url::detail
