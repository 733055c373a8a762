#pragma once

#include "common/archive_digest.hpp"
#include "common/result.hpp"
#include "platform/os/folder.hpp"

namespace vandel {

inline constexpr const char* kCorruptClientArchive = "Cliente corrompido (verificação falhou)";

// Checks the complete partial file against the announced length and SHA-256. A mismatch
// deletes the partial file, so the next run downloads it afresh instead of resuming a
// corrupt one, and fails with kCorruptClientArchive. A file that cannot be read fails
// as the extraction would: "Erro ao abrir zip: " + the OS text.
Status check_client_archive(const ArchiveDigest& expected, const os::Folder& client);

}  // namespace vandel
