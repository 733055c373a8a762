#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandel::test {

// Writes an executable shell script at `program` that records, NUL-separated, its $0,
// its physical working directory, $VANDEL_TEST_MARKER, $# and each argument into
// `record` (written whole, then renamed into place). `extra` runs after recording.
void write_recording_program(const std::filesystem::path& program,
                             const std::filesystem::path& record, std::string_view extra = {});

struct Recording {
  std::string program;
  std::string working_dir;
  std::string marker;
  std::vector<std::string> args;
};

// Waits (bounded) for the record to appear and reads it.
std::optional<Recording> wait_for_recording(
    const std::filesystem::path& record,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace vandel::test
