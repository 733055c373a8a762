#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "compressor.hpp"

namespace vandel::admin {

// Writes a zip archive the patcher reads: UTF-8 names (flag bit 11), Unix permission bits
// (so an executable stays one), ZIP64 records where sizes or offsets need them, and one
// fixed timestamp, so the same trees always give the same bytes (and the same sha256).
class ZipWriter {
 public:
  struct Options {
    bool force_zip64 = false;  // ZIP64 records for every entry even when small
  };

  // Creates or truncates the file at `path`.
  static Result<ZipWriter> create(const std::filesystem::path& path, Options options);
  static Result<ZipWriter> create(const std::filesystem::path& path) {
    return create(path, Options{});
  }

  // `name` is the entry's name as stored: relative, with forward slashes.
  Status add_file(const std::string& name, const std::filesystem::path& source, Method method);
  Status add_directory(const std::string& name);  // `name` ends with "/"
  // Writes the central directory and the end records, and closes the file.
  Status finish();

 private:
  struct Central {
    std::string name;
    std::uint16_t version_needed;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t compressed_size;
    std::uint64_t size;
    std::uint64_t offset;
    std::uint32_t mode;  // Unix file type and permission bits
  };

  ZipWriter(std::filesystem::path path, std::ofstream out, Options options)
      : path_(std::move(path)), out_(std::move(out)), options_(options) {}
  Status write(const std::string& bytes);
  Status failure() const;

  std::filesystem::path path_;
  std::ofstream out_;
  Options options_;
  std::vector<Central> entries_;
};

}  // namespace vandel::admin
