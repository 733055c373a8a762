/*
 * Gives tests a temporary folder that is removed along with its object, and whole-file reads and
 * writes of raw bytes.
 */
#include "temp_dir.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace vandel::test {

TempDir::TempDir() {
  // create_directory fails on an existing name, so a new folder is ours alone (as mkdtemp's).
  std::random_device random;
  // Up to 100 random names are tried before giving up.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // %08x prints the random 32-bit value as eight hex digits.
    std::snprintf(name, sizeof name, "vandel-test-%08x", random());
    auto candidate = std::filesystem::temp_directory_path() / name;
    // This call throws on any failure other than an existing name, such as an unwritable temporary
    // folder, instead of trying again.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // Every step takes an error_code so the destructor never throws. A failed step is skipped
  // silently, so remove_all may leave files behind.
  std::error_code ignored;
  // Tests make folders read-only; give the owner back write access before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // Missing parent folders are made first; a bare file name has no parent and is written in the
  // current folder.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Binary mode keeps every byte unchanged; an empty file gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vandel::test
