#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace vandel::admin {

// A folder's contents by relative name (UTF-8, forward slashes), sorted.
struct Tree {
  std::map<std::string, std::filesystem::path> files;
  std::vector<std::string> folders;  // every folder below the root, "a/b/" style
  std::vector<std::string> others;   // links, devices...: never archived, only reported
};

// Fails when `root` is not a readable folder.
Result<Tree> list_tree(const std::filesystem::path& root);

struct TreeDiff {
  std::vector<std::string> added_or_changed;  // files of NEW that OLD lacks or holds otherwise
  std::vector<std::string> deleted;           // files of OLD that NEW lacks
};

// Compares by content (sizes first), never by times.
Result<TreeDiff> diff_trees(const Tree& old_tree, const Tree& new_tree);

}  // namespace vandel::admin
