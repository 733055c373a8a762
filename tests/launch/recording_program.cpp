/*
 * Writes a shell script that records how it was started, and reads that record back once it
 * appears.
 */
#include "recording_program.hpp"

#include "run_process.hpp"
#include "temp_dir.hpp"

namespace vandel::test {

void write_recording_program(const std::filesystem::path& program,
                             const std::filesystem::path& record, std::string_view extra) {
  const std::string out = record.string();
  std::string script = "#!/bin/sh\n";
  // ${VANDEL_TEST_MARKER-unset} gives unset only when the variable is absent, so a value that is
  // set but empty stays empty.
  script += "{ printf '%s\\0' \"$0\" \"$(pwd -P)\" \"${VANDEL_TEST_MARKER-unset}\" \"$#\"\n";
  script += "  for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" + out + ".tmp'\n";
  script += "mv '" + out + ".tmp' '" + out + "'\n";
  script += extra;
  write_file(program, script);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

std::optional<Recording> wait_for_recording(const std::filesystem::path& record,
                                            std::chrono::milliseconds timeout) {
  if (!wait_until([&] { return std::filesystem::exists(record); }, timeout)) return std::nullopt;
  std::vector<std::string> fields;
  const std::string bytes = read_file(record);
  std::size_t start = 0;
  // Bytes after the last NUL are ignored, since printf ends every field with one.
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(bytes.substr(start, end - start));
  }
  // $# guards completeness: two arguments give six fields with fields[3] == "2"; any other count
  // yields nullopt.
  if (fields.size() < 4 || std::to_string(fields.size() - 4) != fields[3]) return std::nullopt;
  return Recording{fields[0], fields[1], fields[2], {fields.begin() + 4, fields.end()}};
}

}  // namespace vandel::test
