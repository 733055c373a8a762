/*
 * Walks root recursively and maps each relative path to its kind and payload. symlink_status
 * describes a link itself rather than its target. The sorted map makes equal snapshots compare
 * equal whatever order the walk visits entries.
 */
#include "tree_snapshot.hpp"

#include "temp_dir.hpp"

namespace vandel::test {

std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const auto relative = item.path().lexically_relative(root).generic_string();
    const auto status = fs::symlink_status(item.path());
    if (fs::is_symlink(status)) {
      entries[relative] = "link -> " + fs::read_symlink(item.path()).string();
    } else if (fs::is_directory(status)) {
      entries[relative] = "dir";
    } else {
      entries[relative] = "file: " + read_file(item.path());
    }
  }
  return entries;
}

}  // namespace vandel::test
