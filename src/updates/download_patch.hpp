#pragma once

#include <string>

#include "common/config.hpp"
#include "common/result.hpp"

namespace vandel {

// <patch base URL> + "/" + file, joined as plain text (a file starting with "/" gives "//").
std::string patch_url(const Config& config, const std::string& file);

// The whole body of the patch URL, for any status, with the HTTP client's error texts.
// The buffer grows with the bytes that arrive, never from the declared length alone.
Result<std::string> download_patch(const Config& config, const std::string& file);

}  // namespace vandel
