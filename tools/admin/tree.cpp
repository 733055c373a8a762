/*
 * Lists a folder tree and compares two such listings by file content. list_tree walks the folder
 * recursively and sorts each entry by its type into files, folders or others, keyed by a
 * forward-slash name relative to the root. diff_trees takes two of these listings. It checks each
 * new file against the old file of the same name, using same_content, and then collects the old
 * names the new tree lacks. Only regular files take part in the diff; folders and others are
 * listed but never compared.
 */
#include "tree.hpp"

#include <algorithm>
#include <fstream>

#include "files.hpp"

namespace vandel::admin {
namespace {

namespace fs = std::filesystem;

// generic_u8string gives forward slashes on every system; its bytes are copied unchanged into a
// std::string, so the name stays UTF-8.
std::string relative_name(const fs::path& path, const fs::path& root) {
  const auto name = path.lexically_relative(root).generic_u8string();
  return std::string(name.begin(), name.end());
}

Result<bool> same_content(const fs::path& a, const fs::path& b) {
  std::error_code error_a;
  std::error_code error_b;
  // Both sizes are read before either error is tested. A size mismatch ends the comparison without
  // opening the files, but a failed size query is reported as an error and not as a difference.
  if (fs::file_size(a, error_a) != fs::file_size(b, error_b) || error_a || error_b) {
    if (error_a || error_b) return make_error("cannot read " + utf8_of(error_a ? a : b));
    return false;
  }
  std::ifstream in_a(a, std::ios::binary);
  std::ifstream in_b(b, std::ios::binary);
  if (!in_a || !in_b) return make_error("cannot read " + utf8_of(in_a ? b : a));
  std::string piece_a(1 << 16, '\0');
  std::string piece_b(1 << 16, '\0');
  for (;;) {
    in_a.read(piece_a.data(), static_cast<std::streamsize>(piece_a.size()));
    in_b.read(piece_b.data(), static_cast<std::streamsize>(piece_b.size()));
    if (in_a.bad() || in_b.bad()) return make_error("cannot read " + utf8_of(in_a.bad() ? a : b));
    // Equal sizes make the counts equal unless a file changed during the read; unequal counts mean
    // different files.
    if (in_a.gcount() != in_b.gcount()) return false;
    const auto got = static_cast<std::size_t>(in_a.gcount());
    if (piece_a.compare(0, got, piece_b, 0, got) != 0) return false;
    // A short read means both files have ended. For 70000-byte files the first pass reads 65536
    // and the second 4464, so the result is true. Files whose size is a multiple of 65536, and
    // empty files, end on a pass that reads 0.
    if (got < piece_a.size()) return true;
  }
}

}  // namespace

Result<Tree> list_tree(const fs::path& root) {
  std::error_code error;
  if (!fs::is_directory(root, error)) return make_error(utf8_of(root) + " is not a folder");
  Tree tree;
  fs::recursive_directory_iterator it(root, error);
  if (error) return make_error("cannot read " + utf8_of(root) + ": " + error.message());
  // increment(error) is used instead of ++ so that a failure while stepping is reported through
  // `error` rather than thrown.
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) return make_error("cannot read " + utf8_of(root) + ": " + error.message());
    const auto& item = *it;
    const std::string name = relative_name(item.path(), root);
    if (item.is_symlink()) {
      tree.others.push_back(name);
      // A link is only listed, even one to a folder, and is never descended into.
      it.disable_recursion_pending();
    } else if (item.is_directory()) {
      // The trailing slash gives the "a/b/" form.
      tree.folders.push_back(name + "/");
    } else if (item.is_regular_file()) {
      tree.files.emplace(name, item.path());
    } else {
      tree.others.push_back(name);
    }
  }
  if (error) return make_error("cannot read " + utf8_of(root) + ": " + error.message());
  // files is a map and already ordered by name; the two vectors arrive in walk order and are
  // sorted here.
  std::sort(tree.folders.begin(), tree.folders.end());
  std::sort(tree.others.begin(), tree.others.end());
  return tree;
}

Result<TreeDiff> diff_trees(const Tree& old_tree, const Tree& new_tree) {
  TreeDiff diff;
  for (const auto& [name, path] : new_tree.files) {
    const auto old = old_tree.files.find(name);
    if (old == old_tree.files.end()) {
      diff.added_or_changed.push_back(name);
      continue;
    }
    auto same = same_content(old->second, path);
    // The first file that cannot be read fails the whole diff.
    if (!same) return std::move(same).take_error();
    if (!*same) diff.added_or_changed.push_back(name);
  }
  // Both lists come out in name order, since both loops walk maps.
  for (const auto& [name, path] : old_tree.files) {
    if (!new_tree.files.contains(name)) diff.deleted.push_back(name);
  }
  return diff;
}

}  // namespace vandel::admin
