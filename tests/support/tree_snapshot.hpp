#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace vandel::test {

// Everything below `root`, links never followed: each relative path maps to "dir",
// "link -> TARGET" or "file: CONTENT". Two equal snapshots mean nothing there changed.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

}  // namespace vandel::test
