#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/os/folder.hpp"
#include "platform/zip/archive.hpp"

namespace vandel::zip {

// A failed file entry, and whether the archive's own bytes are to blame (a damaged or
// refused entry, a CRC-32 or size mismatch) rather than the local disk.
struct ExtractFailure {
  Error error;
  bool archive_at_fault = false;
};

// Writes entries below one folder, never through a link (os::Folder). Relative paths use
// "/" between components and must already have been screened with name_is_unsafe.
class Extractor {
 public:
  explicit Extractor(const os::Folder& root) : root_(root) {}

  // A directory entry: the folder and its missing parents. Failures are ignored: they
  // show when a file inside cannot be created.
  void make_folder(std::string_view relative) const;

  // A file entry, streamed through an 8 KiB buffer into a temporary file beside its
  // target, which replaces the target only once the content is complete and matched its
  // CRC-32; on any failure the old file stays as it was. Missing folders are made on the
  // way. The first file written into a folder in this run clears the temporaries that a
  // killed run left there. Errors: the OS text when a folder or the file cannot be
  // reached, created or written, the reader's text when the content cannot be read.
  std::optional<ExtractFailure> write_file(const Entry& entry, std::string_view relative);

 private:
  // The folder of the last file written, kept open: archives list a folder's files
  // together, and walking the path again for each would double the cost of small files.
  Result<const os::Folder*> folder_of(std::string_view parent);

  const os::Folder& root_;
  std::string open_parent_;
  std::optional<os::Folder> open_folder_;
  std::set<std::string, std::less<>> cleared_;  // folders cleared of stale temporaries
};

}  // namespace vandel::zip
