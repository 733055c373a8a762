#include "platform/zip/fuzz/fuzz_targets.hpp"

#include <memory>
#include <string_view>

#include "platform/zip/archive.hpp"
#include "platform/zip/deflate64.hpp"

namespace vandel::zip::fuzz {
namespace {

// Declared sizes reach 2^64; a short input may rightly inflate to gigabytes, so
// each run stops after this much output to keep the fuzzer quick.
constexpr std::size_t kOutputBudget = 32 * 1024 * 1024;

}  // namespace

void run_archive(const std::uint8_t* data, std::size_t size) {
  auto archive = Archive::open_memory(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!archive) return;
  std::size_t budget = kOutputBudget;
  char buffer[8192];
  for (std::size_t i = 0; i < archive->size() && budget > 0; ++i) {
    auto entry = archive->entry(i);
    if (!entry) continue;
    auto reader = entry->reader();
    for (;;) {
      auto got = reader.read(buffer);
      if (!got || *got == 0) break;
      if (*got > budget) return;
      budget -= *got;
    }
  }
}

void run_deflate64(const std::uint8_t* data, std::size_t size) {
  auto source =
      std::make_shared<MemorySource>(std::string_view(reinterpret_cast<const char*>(data), size));
  auto decoder = make_deflate64_decoder(CompressedInput(source, 0, size));
  std::uint8_t buffer[8192];
  std::size_t budget = kOutputBudget;
  for (;;) {
    auto got = decoder->read(buffer);
    if (!got || *got == 0 || *got > budget) return;
    budget -= *got;
  }
}

}  // namespace vandel::zip::fuzz
