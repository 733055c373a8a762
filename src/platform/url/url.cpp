/*
 * Parses absolute http and https URLs into Url and serialises them back. parse strips surrounding
 * controls and inner tabs and newlines, then reads the scheme and skips any slashes. It splits off
 * the authority up to the next slash, "?" or "#", and hands the rest to parse_tail. The host goes
 * through parse_special_host. Each component is percent-encoded on the way in with its own set, so
 * serialize only joins the stored texts with their delimiters.
 */
#include "platform/url/url.hpp"

#include <vector>

#include "common/ascii.hpp"
#include "host.hpp"

namespace vandel::url {
namespace {

using detail::parse_special_host;

enum class EncodeSet { kFragment, kSpecialQuery, kPath, kUserinfo };

// Every set includes C0 controls, DEL and non-ASCII bytes. The path and userinfo sets build on the
// query characters (space, quote, "#", "<", ">"); the fragment set does not include "#".
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;  // C0 controls and non-ASCII
  const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
  switch (set) {
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kSpecialQuery:
      return query || c == '\'';
    case EncodeSet::kPath:
      return query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}' || c == '/' ||
             c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' ||
             c == '|';
  }
  return false;
}

// Appends to out rather than replacing it; each byte in the set becomes uppercase %XX, so a space
// becomes %20.
void percent_encode_into(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (in_set(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
}

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Compared after encoding, so "%2E" and "%2e" count as dots too.
bool is_single_dot(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string clean_input(std::string_view input) {
  // Everything at or below 0x20 covers C0 controls and space.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
    input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

bool is_path_end(char c) {
  return c == '?' || c == '#';
}
bool is_slash(char c) {
  return c == '/' || c == '\\';
}

// Resolves "." and ".." while splitting. "/a/b/../c" gives "/a/c", a final ".." or "." leaves an
// empty last segment so "/a/.." gives "/", and an empty text gives "/". A ".." at the root has
// nothing to remove.
std::string parse_path(std::string_view text) {
  // text runs up to (not including) "?" or "#"; it starts after the host.
  std::vector<std::string> segments;
  std::size_t p = 0;
  // Only one leading slash or backslash is skipped; backslashes also separate segments.
  if (p < text.size() && is_slash(text[p])) ++p;
  while (true) {
    std::size_t end = p;
    while (end < text.size() && !is_slash(text[end])) ++end;
    std::string segment;
    // Encoded before the dot checks, which therefore see the %2e forms that encoding leaves alone.
    percent_encode_into(segment, text.substr(p, end - p), EncodeSet::kPath);
    const bool at_end = end >= text.size();
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (at_end) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (at_end) segments.emplace_back();
    } else {
      segments.push_back(std::move(segment));
    }
    if (at_end) break;
    p = end + 1;
  }
  std::string path;
  for (const auto& segment : segments) {
    path += '/';
    path += segment;
  }
  return path;
}

// The scheme up to its ":"; only the two special schemes we speak are accepted.
std::optional<std::string> parse_scheme(std::string_view input, std::size_t& p) {
  // The loop below starts again at p, so the first character is tested here for being a letter.
  if (input.empty() || !is_alpha(input[0])) return std::nullopt;
  while (p < input.size() && (is_alpha(input[p]) || is_digit(input[p]) || input[p] == '+' ||
                              input[p] == '-' || input[p] == '.')) {
    ++p;
  }
  if (p >= input.size() || input[p] != ':') return std::nullopt;
  std::string scheme = ascii_lower(input.substr(0, p));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  // Leaves p just past the ":".
  ++p;
  return scheme;
}

// The port text after the host's ":"; the scheme's default port is dropped.
bool parse_port(std::string_view text, Url& url) {
  // A ":" with no digits after it is allowed and keeps the default port.
  if (text.empty()) return true;
  std::uint32_t port = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    port = port * 10 + (c - '0');
    // Checked after every digit, so a long digit string cannot overflow.
    if (port > 65535) return false;
  }
  const std::uint32_t default_port = url.scheme == "http" ? 80 : 443;
  if (port != default_port) url.port = static_cast<std::uint16_t>(port);
  return true;
}

// userinfo "@" host [":" port]; the last "@" ends the userinfo.
bool parse_authority(std::string_view authority, Url& url) {
  // The last "@" is used, so "a@b@host" has userinfo "a@b", whose inner "@" is then encoded.
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const auto userinfo = authority.substr(0, at);
    // The first ":" splits the username from the password; any later ":" is encoded into the
    // password.
    const auto colon = userinfo.find(':');
    percent_encode_into(url.username, userinfo.substr(0, colon), EncodeSet::kUserinfo);
    if (colon != std::string_view::npos) {
      percent_encode_into(url.password, userinfo.substr(colon + 1), EncodeSet::kUserinfo);
    }
    authority.remove_prefix(at + 1);
  }

  // A ":" inside brackets belongs to an IPv6 address.
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  const auto host_text = authority.substr(0, colon);
  if (host_text.empty()) return false;
  auto host = parse_special_host(host_text);
  if (!host) return false;
  url.host = std::move(*host);
  // With no port colon, port stays unset.
  return colon == std::string_view::npos || parse_port(authority.substr(colon + 1), url);
}

// Path, query and fragment: everything after the authority.
void parse_tail(std::string_view rest, Url& url) {
  // The first "?" or "#" ends the path; a "?" after a "#" belongs to the fragment.
  const auto path_end = rest.find_first_of("?#");
  url.path = parse_path(rest.substr(0, path_end));
  if (path_end == std::string_view::npos) return;
  std::string_view tail = rest.substr(path_end);
  if (tail.front() == '?') {
    const auto hash = tail.find('#');
    url.query.emplace();
    // hash - 1 is the query's length because tail[0] is the "?".
    percent_encode_into(*url.query,
                        tail.substr(1, hash == std::string_view::npos ? hash : hash - 1),
                        EncodeSet::kSpecialQuery);
    // Keeps the "#" so the step below sees where the fragment starts.
    tail = hash == std::string_view::npos ? std::string_view() : tail.substr(hash);
  }
  if (!tail.empty()) {
    url.fragment.emplace();
    percent_encode_into(*url.fragment, tail.substr(1), EncodeSet::kFragment);
  }
}

}  // namespace

Result<Url> parse(std::string_view raw) {
  const std::string input = clean_input(raw);
  // Every failure gives the same message, whatever step failed.
  const auto invalid = [] { return make_error("invalid URL"); };

  std::size_t p = 0;
  auto scheme = parse_scheme(input, p);
  if (!scheme) return invalid();
  Url url;
  url.scheme = std::move(*scheme);

  // Special schemes ignore any run of slashes or backslashes before the authority.
  while (p < input.size() && is_slash(input[p])) ++p;
  std::size_t authority_end = p;
  // The authority runs to the first slash, backslash, "?" or "#".
  while (authority_end < input.size() && !is_slash(input[authority_end]) &&
         !is_path_end(input[authority_end])) {
    ++authority_end;
  }
  if (!parse_authority(std::string_view(input).substr(p, authority_end - p), url)) {
    return invalid();
  }
  // parse_tail cannot fail; any remaining text becomes path, query and fragment.
  parse_tail(std::string_view(input).substr(authority_end), url);
  return url;
}

std::string serialize(const Url& url) {
  std::string out = url.scheme + "://";
  // Userinfo is written when either part is set; a password alone gives ":password@".
  if (!url.username.empty() || !url.password.empty()) {
    out += url.username;
    if (!url.password.empty()) {
      out += ':';
      out += url.password;
    }
    out += '@';
  }
  out += url.host;
  // Appended piece by piece: "x" + string trips a false -Wrestrict in g++ 12 at -O3.
  if (url.port) {
    out += ':';
    out += std::to_string(*url.port);
  }
  out += url.path;
  if (url.query) {
    out += '?';
    out += *url.query;
  }
  if (url.fragment) {
    out += '#';
    out += *url.fragment;
  }
  return out;
}

}  // namespace vandel::url
