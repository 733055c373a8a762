#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/os/folder.hpp"
#include "platform/zip/archive.hpp"

namespace vandel::zip {

// A failed entry, and whether the archive's own bytes are to blame (a damaged or refused
// entry, a CRC-32 or size mismatch) rather than the local disk.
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
  void make_folder(std::string_view relative);

  // Starts a file entry: a temporary beside its target that replaces the target only once
  // committed (os::StagedFile). Missing folders are made on the way. The first file
  // written into a folder that this run did not make clears the temporaries that a killed
  // run left there. The staged file needs the Extractor, and must be gone before its next
  // call. Errors: the OS text when a folder or the file cannot be reached or created.
  Result<os::StagedFile> stage_file(std::string_view relative, bool executable);

 private:
  // An open folder of the last path walked, with its path from the root.
  struct Level {
    std::string name;
    std::string path;
    os::Folder folder;
  };

  // Archives list a folder's entries together, so the folders of the last path stay open:
  // a path shares most of its walk with the one before.
  Result<const os::Folder*> folder_of(std::string_view relative);

  const os::Folder& root_;
  std::vector<Level> levels_;                   // from the root down, at most kKeptLevels
  std::optional<os::Folder> deeper_;            // a folder below the last kept level
  std::string path_;                            // of the folder folder_of answered last
  std::set<std::string, std::less<>> cleared_;  // folders known to hold no stale temporaries
  os::TemporaryNames names_;
};

// Where an entry goes: its path below the target folder, screened with name_is_unsafe, or
// nullopt to skip the entry without a word. Called on the decoding threads, at once.
using PlaceEntry = std::function<std::optional<std::string_view>(std::string_view name)>;
// Told once an entry is written (its file committed, or its folder made), in index order,
// on the calling thread.
using EntryWritten = std::function<void(std::size_t index)>;

// Extracts every entry in index order (a later entry of the same name wins): two threads
// decompress entries ahead, each into a buffer of a few MiB, while the calling thread
// writes them with an Extractor. Stops at the first failing entry and answers its failure;
// nothing of a later entry is written. Errors of Archive::entry count as the archive's
// fault unless they are "i/o error: " texts. An exception thrown while reading comes out
// of this call once the entries before it are written.
std::optional<ExtractFailure> extract_entries(const Archive& archive, const os::Folder& root,
                                              const PlaceEntry& place, const EntryWritten& written);

}  // namespace vandel::zip
