#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A tiny zip writer for odd archives the real tools will not make.
namespace vandel::test {

struct ZipEntrySpec {
  std::string name;
  std::string data;  // as stored (already compressed for methods other than 0)
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::optional<std::uint32_t> crc;   // default: CRC-32 of `data`
  std::optional<std::uint64_t> size;  // uncompressed size; default: data.size()
  std::uint64_t hole = 0;             // zero bytes after `data`, left as a hole in files
  bool data_descriptor = false;       // sizes and CRC zero in the local header, then a descriptor
  std::uint32_t unix_mode = 0;        // permission bits, stored as a Unix-made archive stores them
};

struct ZipOptions {
  bool zip64 = false;  // ZIP64 extra fields and end records for every entry
  std::string comment;
  std::string prefix;  // bytes before the archive (a self-extractor stub)
};

// The whole archive in memory (holes written as zeros).
std::string make_zip(const std::vector<ZipEntrySpec>& entries, const ZipOptions& options = {});

// The archive written to `path`, holes left unwritten (sparse).
void write_zip_file(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries,
                    const ZipOptions& options = {});

std::uint32_t crc32_of(std::string_view data);
// Raw deflate at the best compression, as zip entries of method 8 hold it.
std::string deflate_raw(std::string_view data);
// An entry of method 8 holding `data` deflated.
ZipEntrySpec deflated(std::string name, std::string_view data);

}  // namespace vandel::test
