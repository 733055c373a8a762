#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/zip/byte_source.hpp"
#include "platform/zip/compressed_input.hpp"

// Our zip archive reader. Lifecycle: open an archive (memory or file), ask its
// size(), take entry(i) for i in [0, size()), and stream each entry's content
// through entry.reader(). Entries and readers keep the source alive, so they
// may outlive the Archive object. entry() may be called from several threads at
// once, and each reader used by one thread at a time.
namespace vandel::zip {

// Streams one entry's uncompressed content. read() fills `out` piece by piece
// and answers 0 once the end was reached and the content matched both the
// declared size and the CRC-32 ("Invalid checksum" otherwise). After an error
// every further read repeats it. Without `check_crc` the CRC-32 is left to the
// caller (to spread the work over threads); the size is checked all the same.
class EntryReader {
 public:
  EntryReader(std::unique_ptr<Decoder> decoder, std::uint64_t size, std::uint32_t crc32,
              bool check_crc = true);
  Result<std::size_t> read(std::span<char> out);

 private:
  std::unique_ptr<Decoder> decoder_;
  std::uint64_t declared_size_;
  std::uint32_t expected_crc_;
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  bool check_crc_;
  bool finished_ = false;
  std::optional<std::string> failure_;
};

struct Entry {
  std::string name;           // UTF-8 (flag bit 11), else code page 437 turned into UTF-8
  bool is_directory = false;  // the name ends with "/" (a backslash does not count)
  std::uint64_t size = 0;     // uncompressed, from the central directory
  std::uint64_t compressed_size = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
  // The archive marks the file executable (Unix mode bits). Nothing else of the stored
  // attributes is used; on Linux the game cannot start without this one.
  bool executable = false;

  // A fresh reader of the content from its start; may be called more than once.
  EntryReader reader(bool check_crc = true) const;

  // Where the entry's data lies; filled by Archive::entry.
  std::shared_ptr<const ByteSource> source;
  std::uint64_t data_offset = 0;
};

class Archive {
 public:
  // Over a buffer the caller keeps alive and unchanged while the archive, its
  // entries or readers are used. The bytes are never copied.
  static Result<Archive> open_memory(std::string_view bytes);
  // Over an open file, read on demand. The file may be deleted by name while
  // the archive is open. Archives whose entries share bytes with each other or with
  // the central directory are refused here.
  static Result<Archive> open_file(os::ReadOnlyFile file);
  // Opens the path first; an open failure gives "i/o error: " + OS text.
  static Result<Archive> open_path(const std::filesystem::path& path);

  std::size_t size() const { return records_.size(); }

  // Checks the local header and refuses encrypted entries and unknown methods.
  Result<Entry> entry(std::size_t index) const;

  // The central directory's fields for one entry (used internally).
  struct Record {
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    bool executable = false;
    std::string raw_name;
    std::uint64_t span_end = 0;  // where the next entry or the central directory begins
  };

 private:
  static Result<Archive> open_source(std::shared_ptr<const ByteSource> source);
  Archive(std::shared_ptr<const ByteSource> source, std::uint64_t base,
          std::uint64_t directory_offset, std::vector<Record> records)
      : source_(std::move(source)),
        base_(base),
        directory_offset_(directory_offset),
        records_(std::move(records)) {}

  std::shared_ptr<const ByteSource> source_;
  std::uint64_t base_;  // bytes before the archive proper (self-extractor stubs)
  std::uint64_t directory_offset_;
  std::vector<Record> records_;
};

}  // namespace vandel::zip
