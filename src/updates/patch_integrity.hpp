#pragma once

#include <string_view>

#include "common/result.hpp"
#include "updates/manifest.hpp"

namespace vandel {

// Checks a downloaded patch body against the entry's optional `size` and `sha256`, before
// anything of it is extracted. Fails with "Patch corrompido: " + file + " (verificação
// falhou)"; an entry without these keys passes as it always has.
Status check_patch_integrity(const PatchEntry& patch, std::string_view body);

}  // namespace vandel
