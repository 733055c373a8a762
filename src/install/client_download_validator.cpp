#include "install/client_download_validator.hpp"

#include <cstdint>
#include <span>

#include "state/partial_file.hpp"

namespace vandel {
namespace {

constexpr std::size_t kMaxValidatorLength = 512;

// The file lies in a folder other users may write to: its text goes into a request header,
// so only one line of printable ASCII is accepted.
bool is_safe_header_value(std::string_view value) {
  if (value.empty() || value.size() > kMaxValidatorLength) return false;
  for (unsigned char c : value) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::optional<std::string> usable_validator(const http::ResponseHead& head) {
  // A weak ETag never matches in If-Range, so a date is the better choice then.
  if (head.etag && head.etag->rfind("W/", 0) != 0 && is_safe_header_value(*head.etag)) {
    return head.etag;
  }
  if (head.last_modified && is_safe_header_value(*head.last_modified)) return head.last_modified;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_validator(const os::Folder& client) {
  const auto info = client.entry_info(kValidatorFileName);
  if (!info || info->kind != os::EntryKind::regular || info->size > kMaxValidatorLength) {
    return std::nullopt;
  }
  auto file = client.open_read(kValidatorFileName);
  if (!file) return std::nullopt;
  std::string value(static_cast<std::size_t>(info->size), '\0');
  auto read =
      file->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(value.data()), value.size()));
  if (!read || *read != value.size()) return std::nullopt;
  if (!is_safe_header_value(value)) return std::nullopt;
  return value;
}

void save_validator(const os::Folder& client, const http::ResponseHead& head) {
  const auto value = usable_validator(head);
  if (!value) {
    forget_validator(client);
    return;
  }
  auto file = client.create_file(kValidatorFileName);
  if (!file) return;
  const bool written = file->write_all(*value).ok();
  const bool closed = file->close().ok();
  if (!written || !closed) forget_validator(client);
}

void forget_validator(const os::Folder& client) {
  (void)client.remove(kValidatorFileName);
}

void remove_partial_file(const os::Folder& client) {
  (void)client.remove(kPartialFileName);
  forget_validator(client);
}

}  // namespace vandel
