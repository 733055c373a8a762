#pragma once

#include <optional>
#include <string>

#include "platform/http/http_client.hpp"
#include "platform/os/folder.hpp"

namespace vandel {

// The validator (ETag, else Last-Modified) of the answer that started the partial file,
// kept in a small file beside it in the client folder, so a resume can ask "only if the
// archive is unchanged" (If-Range) and a replaced archive restarts from zero instead of
// being spliced.
inline constexpr const char* kValidatorFileName = "Vandel.zip.tmp.validator";

// The stored value, when there is one that is safe to send as a header value.
std::optional<std::string> read_validator(const os::Folder& client);

// Stores the head's validator, or none when it has none usable. Failures are ignored:
// without a validator the resume works as it would without If-Range.
void save_validator(const os::Folder& client, const http::ResponseHead& head);
void forget_validator(const os::Folder& client);

// Deletes the partial file and its validator; failures are ignored.
void remove_partial_file(const os::Folder& client);

}  // namespace vandel
