#include "install/client_download_validator.hpp"

#include <fstream>
#include <system_error>

#include "platform/os/file.hpp"

namespace vandel {
namespace {

constexpr std::size_t kMaxValidatorLength = 512;

// The file lies in a folder other users may write to: its text goes into a request header,
// so only one line of printable ASCII is accepted.
bool is_safe_header_value(const std::string& value) {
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

std::filesystem::path validator_path(const std::filesystem::path& partial_file) {
  auto path = partial_file;
  path += ".validator";
  return path;
}

std::optional<std::string> read_validator(const std::filesystem::path& partial_file) {
  std::ifstream in(validator_path(partial_file), std::ios::binary);
  if (!in) return std::nullopt;
  std::string value;
  value.resize(kMaxValidatorLength + 1);
  in.read(value.data(), static_cast<std::streamsize>(value.size()));
  value.resize(static_cast<std::size_t>(in.gcount()));
  if (!is_safe_header_value(value)) return std::nullopt;
  return value;
}

void save_validator(const std::filesystem::path& partial_file, const http::ResponseHead& head) {
  const auto value = usable_validator(head);
  if (!value) {
    forget_validator(partial_file);
    return;
  }
  auto file = os::OutputFile::create(validator_path(partial_file));
  if (!file) return;
  const bool written = file->write_all(*value).ok();
  const bool closed = file->close().ok();
  if (!written || !closed) forget_validator(partial_file);
}

void forget_validator(const std::filesystem::path& partial_file) {
  std::error_code ignored;
  std::filesystem::remove(validator_path(partial_file), ignored);
}

void remove_partial_file(const std::filesystem::path& partial_file) {
  std::error_code ignored;
  std::filesystem::remove(partial_file, ignored);
  forget_validator(partial_file);
}

}  // namespace vandel
