#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/http/http_client.hpp"

namespace vandel {

// The validator (ETag, else Last-Modified) of the answer that started the partial file,
// kept in a small file beside it, so a resume can ask "only if the archive is unchanged"
// (If-Range) and a replaced archive restarts from zero instead of being spliced.
std::filesystem::path validator_path(const std::filesystem::path& partial_file);

// The stored value, when there is one that is safe to send as a header value.
std::optional<std::string> read_validator(const std::filesystem::path& partial_file);

// Stores the head's validator, or none when it has none usable. Failures are ignored:
// without a validator the resume works as it would without If-Range.
void save_validator(const std::filesystem::path& partial_file, const http::ResponseHead& head);
void forget_validator(const std::filesystem::path& partial_file);

// Deletes the partial file and its validator; failures are ignored.
void remove_partial_file(const std::filesystem::path& partial_file);

}  // namespace vandel
