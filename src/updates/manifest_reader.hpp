#pragma once

#include <string_view>

#include "common/result.hpp"
#include "updates/manifest.hpp"

namespace vandel {

// Reads a manifest body strictly: exactly one JSON object, every known key present once,
// unknown keys ignored, integers unsigned 32-bit without fraction or exponent, strings
// as strings. Any violation fails with "error decoding response body".
Result<VersionInfo> read_manifest(std::string_view body);

}  // namespace vandel
