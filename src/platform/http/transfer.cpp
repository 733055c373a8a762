/*
 * Turns libcurl's header, body and progress callbacks into the client's head and chunk handlers.
 * Header lines build the current head, and the final head is delivered once, before the first body
 * byte. Small body pieces are gathered until kGather bytes or kHoldLimit of waiting, then handed
 * on. The progress callback flushes gathered bytes that are too old and aborts a transfer silent
 * longer than the stall limit. No handler exception ever crosses into libcurl; each becomes an
 * aborted transfer.
 */
#include "platform/http/transfer.hpp"

#include <charconv>

#include "common/ascii.hpp"

namespace vandel::http::detail {
namespace {

// Only trailing characters include CR and LF, because libcurl passes header lines with their line
// end.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The value of a "Name: value" line when its name is `name` (lower case), else nothing.
std::optional<std::string_view> header_value(std::string_view line, std::string_view name) {
  // The colon must follow the name directly; the line is lowered character by character and
  // compared with the lowercase name.
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii_lower(line[i]) != name[i]) return std::nullopt;
  }
  return trim(line.substr(name.size() + 1));
}

// "HTTP/1.1 404 Not Found" gives 404; a line without a space or digits leaves 0, which
// on_header_line treats as no head yet.
int status_of(std::string_view status_line) {
  int status = 0;
  const auto space = status_line.find(' ');
  if (space != std::string_view::npos) {
    const auto code = trim(status_line.substr(space + 1)).substr(0, 3);
    std::from_chars(code.data(), code.data() + code.size(), status);
  }
  return status;
}

}  // namespace

// Both clocks start at construction, so the stall limit also covers connecting and waiting for the
// head.
Transfer::Transfer(const HeadHandler& on_head, const ChunkHandler& on_chunk,
                   std::chrono::milliseconds stall_limit)
    : on_head_(on_head),
      on_chunk_(on_chunk),
      stall_limit_(stall_limit),
      last_byte_(Clock::now()),
      last_handed_(last_byte_) {}

std::size_t Transfer::header_callback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer->last_byte_ = Clock::now();
  try {
    return transfer->on_header_line(std::string_view(data, length)) ? length : 0;
  } catch (...) {
    return 0;  // libcurl is C: the failure goes back as an aborted transfer
  }
}

std::size_t Transfer::write_callback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Stamped before the handler runs as well, so a handler failure still counts as traffic.
  transfer->last_byte_ = Clock::now();
  std::size_t taken = 0;
  try {
    taken = transfer->on_body(std::string_view(data, length)) ? length : 0;
  } catch (...) {
    taken = 0;
  }
  // Time spent in our own handler (a slow disk) is no silence of the peer.
  transfer->last_byte_ = Clock::now();
  return taken;
}

int Transfer::progress_callback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  // libcurl calls this often while data flows and about once a second while none does.
  const auto now = Clock::now();
  // Gathered bytes that have waited kHoldLimit are handed on even while no new data arrives.
  if (!transfer->held_body_.empty() && now - transfer->last_handed_ >= kHoldLimit) {
    try {
      if (!transfer->hand_held()) return 1;
    } catch (...) {
      return 1;
    }
  }
  // A nonzero return makes libcurl abort the transfer.
  return now - transfer->last_byte_ > transfer->stall_limit_ ? 1 : 0;
}

// Hands over whatever is still gathered once libcurl has finished. A handler that stops the
// transfer still counts as success here; only a throw returns false.
bool Transfer::hand_rest() {
  try {
    (void)hand_held();
    return true;
  } catch (...) {
    return false;
  }
}

void Transfer::deliver_last_head() {
  deliver();
}

// Marks the head delivered even when the handler refuses it, so outcome reports a stopped transfer
// rather than a missing head.
bool Transfer::deliver() {
  delivered_ = true;
  held_ = false;
  if (!on_head_(current_)) {
    stopped_ = true;
    return false;
  }
  return true;
}

bool Transfer::on_header_line(std::string_view line) {
  // Each status line starts a fresh head, so the fields of interim and redirect heads never leak
  // into the final one.
  if (line.substr(0, 5) == "HTTP/") {
    current_ = ResponseHead{};
    current_has_location_ = false;
    head_complete_ = false;
    held_ = false;
    current_.status = status_of(line);
    current_.reason = canonical_reason(current_.status);
    return true;
  }
  if (auto value = header_value(line, "content-length")) {
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
    // A malformed length leaves content_length unset rather than failing the transfer.
    if (ec == std::errc() && end == value->data() + value->size()) current_.content_length = length;
  } else if (auto range = header_value(line, "content-range")) {
    current_.content_range = std::string(*range);
  } else if (auto etag = header_value(line, "etag")) {
    current_.etag = std::string(*etag);
  } else if (auto modified = header_value(line, "last-modified")) {
    current_.last_modified = std::string(*modified);
  } else if (header_value(line, "location")) {
    current_has_location_ = true;
  } else if (trim(line).empty() && current_.status != 0) {
    head_complete_ = true;
    if (current_.status < 200) return true;  // interim head
    // A redirect with a Location header is held back: if libcurl follows it, the next head
    // replaces it.
    if (current_.status >= 300 && current_.status < 400 && current_has_location_) {
      held_ = true;  // libcurl follows it, unless it turns out to be the last
      return true;
    }
    return deliver();
  }
  return true;
}

bool Transfer::on_body(std::string_view data) {
  // Body bytes mean the held head was final, so it is delivered now; body before a complete head
  // aborts the transfer.
  if (!delivered_ && (!head_complete_ || !deliver())) return false;
  if (data.empty()) return true;
  // Large pieces bypass the buffer only when it is empty, so bytes keep their order.
  if (held_body_.empty() && data.size() >= kGather) {
    last_handed_ = Clock::now();
    if (!on_chunk_(data)) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  if (held_body_.capacity() < kGather) held_body_.reserve(kGather);
  held_body_.append(data);
  if (held_body_.size() >= kGather || Clock::now() - last_handed_ >= kHoldLimit) {
    return hand_held();
  }
  return true;
}

bool Transfer::hand_held() {
  // A stopped transfer reports false even with nothing left to hand over.
  if (held_body_.empty() || stopped_) return !stopped_;
  last_handed_ = Clock::now();
  // Handed over once, even when the handler throws.
  struct Clear {
    std::string& held;
    ~Clear() { held.clear(); }
  } clear{held_body_};
  const bool go_on = on_chunk_(held_body_);
  if (!go_on) stopped_ = true;
  return go_on;
}

}  // namespace vandel::http::detail
