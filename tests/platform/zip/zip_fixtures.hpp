#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/zip/archive.hpp"

namespace vandel::test {

// Content that exercises long matches and far distances: random bytes repeated
// beyond 32 KiB back, long zero runs and text.
std::string mixed_content(std::size_t size, unsigned seed);

// Reads an entry whole through an 8 KiB buffer.
Result<std::string> read_entry(const zip::Entry& entry);

// Runs a program found on PATH and fails the test when it exits non-zero.
void run_tool(const std::vector<std::string>& argv, const std::filesystem::path& working_dir = {});

}  // namespace vandel::test
