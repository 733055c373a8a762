#include "updates/patch_integrity.hpp"

#include "platform/crypto/sha256.hpp"

namespace vandel {

Status check_patch_integrity(const PatchEntry& patch, std::string_view body) {
  const bool size_ok = !patch.size || *patch.size == body.size();
  // The length is the cheap test; hashing a body of the wrong length tells nothing more.
  if (size_ok && (!patch.sha256 || crypto::sha256_hex(body) == *patch.sha256)) return {};
  return make_error("Patch corrompido: " + patch.file + " (verificação falhou)");
}

}  // namespace vandel
