/*
 * Helpers for zip tests: seeded, reproducible data mixing four kinds of blocks, an entry read
 * whole into a string, and an external command run through /usr/bin/env that fails the test on a
 * non-zero exit.
 */
#include "zip_fixtures.hpp"

#include <gtest/gtest.h>

#include <random>

#include "run_process.hpp"

namespace vandel::test {

std::string mixed_content(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string block(40000, '\0');
  for (auto& c : block) c = static_cast<char>(random());
  std::string out;
  // The last block usually overshoots; the resize below cuts the result to exactly size.
  while (out.size() < size) {
    switch (random() % 4) {
      case 0:
        out += block;  // a repeat 40000+ bytes back: Deflate64's far distances
        break;
      case 1:
        out.append(70000 + random() % 1000, '\0');  // beyond deflate's 258-byte matches
        break;
      case 2:
        for (int i = 0; i < 500; ++i)
          out += "linha de texto " + std::to_string(random() % 100) + "\n";
        break;
      default:
        for (int i = 0; i < 3000; ++i) out += static_cast<char>(random());
    }
  }
  out.resize(size);
  return out;
}

Result<std::string> read_entry(const zip::Entry& entry) {
  auto reader = entry.reader();
  std::string out;
  char buffer[8192];
  for (;;) {
    auto got = reader.read(buffer);
    if (!got) return std::move(got).take_error();
    // A 0-byte read marks the end; an error returns at once and discards what was read.
    if (*got == 0) return out;
    out.append(buffer, *got);
  }
}

void run_tool(const std::vector<std::string>& argv, const std::filesystem::path& working_dir) {
  std::vector<std::string> command = {"/usr/bin/env"};  // finds the tool on PATH
  command.insert(command.end(), argv.begin(), argv.end());
  auto result = run_process(command, {.working_dir = working_dir});
  // A failed ASSERT here returns only from run_tool; callers keep running unless they check for a
  // fatal failure.
  ASSERT_EQ(result.exit_code, 0) << argv[0] << ": " << result.err << result.out;
}

}  // namespace vandel::test
