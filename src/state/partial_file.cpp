/*
 * Reports how many bytes of the partial download can be resumed, and removes anything in its place
 * that is not a regular file.
 */
#include "state/partial_file.hpp"

namespace vandel {

std::uint64_t partial_file_length(const os::Folder& client) {
  const auto info = client.entry_info(kPartialFileName);
  if (!info) return 0;
  if (info->kind == os::EntryKind::regular) return info->size;
  (void)client.remove(kPartialFileName);
  return 0;
}

}  // namespace vandel
