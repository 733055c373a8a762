/*
 * Opens a ZIP archive from memory, a file or a path: it finds the end-of-central-directory record,
 * lets a ZIP64 end record replace its fields, parses every central header into a Record, and
 * refuses the archive when entries' byte spans overlap each other or the directory. Record offsets
 * are relative to the archive's start; `base_`, the count of bytes found in front of the archive,
 * is added whenever the source is read. Archive::entry checks one entry's local header and data
 * bounds and yields an Entry, Entry::reader picks a decoder by method, and EntryReader::read
 * streams the output while holding it to the declared size and, optionally, the CRC-32.
 */
#include "platform/zip/archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "platform/zip/deflate64.hpp"
#include "platform/zip/entry_name.hpp"
#include "platform/zip/library_decoders.hpp"
#include "platform/zip/zip_errors.hpp"

namespace vandel::zip {
namespace {

// Signatures are compared against Fields::u32, so they are the little-endian reading of each
// record's first four bytes.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// Sizes of the fixed parts of each record, without their variable-length names, extras and
// comments; kMaxComment bounds how far back the end record can sit.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Bit 0 marks encryption and bit 11 marks a UTF-8 name; Archive::entry refuses method 99 together
// with encrypted entries as needing a password.
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
constexpr std::uint16_t kMethodAes = 99;

// is_supported and Entry::reader both switch on these ids, so a method added here must be added to
// both.
enum Method : std::uint16_t {
  kStored = 0,
  kDeflate = 8,
  kDeflate64 = 9,
  kBzip2 = 12,
  kLzma = 14,
  kZstd = 93,
  kXz = 95,
};

// Little-endian fields of a bounded span; the caller checks the length first.
class Fields {
 public:
  // No bounds are checked: a read at `at` needs `at + 2`, `+ 4` or `+ 8` bytes in the span. For
  // example, the bytes 0x34 0x12 read as u16 0x1234.
  explicit Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint16_t u16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
  }
  std::uint64_t u64(std::size_t at) const {
    return static_cast<std::uint64_t>(u32(at)) | (static_cast<std::uint64_t>(u32(at + 4)) << 32);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Reads a small fixed-size structure into `scratch` (or views it in memory).
Result<std::span<const std::uint8_t>> read_at(const ByteSource& source, std::uint64_t offset,
                                              std::size_t length,
                                              std::vector<std::uint8_t>& scratch) {
  // Sources that view memory leave scratch untouched; the scratch buffer only grows, so it can be
  // reused for several reads of different lengths.
  if (source.needs_scratch() && scratch.size() < length) scratch.resize(length);
  return source.read(offset, length, scratch);
}

// Sizes and offsets are widened to 64 bits so that the ZIP64 end record can overwrite them;
// directory_end is an absolute position in the source.
struct EndRecord {
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_end = 0;  // where the central directory should end
  bool multi_disk = false;
};

// Finds the end-of-central-directory record in the file's last 64 KiB + 22 bytes, scanning
// backwards: the last signature whose comment fits the file wins.
Result<EndRecord> read_end_record(const ByteSource& source) {
  std::uint64_t size = source.size();
  if (size < kEndSize) return errors::invalid(errors::kNoEndRecord);
  // At most 22 + 65535 bytes are read; a file shorter than that is read whole.
  auto tail_length =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kMaxComment));
  std::uint64_t tail_start = size - tail_length;
  std::vector<std::uint8_t> scratch;
  auto tail = read_at(source, tail_start, tail_length, scratch);
  if (!tail) return std::move(tail).take_error();
  Fields t(*tail);

  // `at` starts at the last position where 22 bytes still fit and counts down to 0 inclusive; with
  // a tail of exactly 22 bytes only position 0 is tried.
  for (std::size_t at = tail_length - kEndSize + 1; at-- > 0;) {
    // A signature whose declared comment would run past the file's end is taken to be data inside
    // a later comment and skipped.
    if (t.u32(at) != kEndSignature || at + kEndSize + t.u16(at + 20) > tail_length) continue;
    EndRecord record;
    // A nonzero disk number or directory-start disk marks a multi-disk archive, which open_source
    // refuses.
    record.multi_disk = t.u16(at + 4) != 0 || t.u16(at + 6) != 0;
    record.entries = t.u16(at + 10);
    record.directory_size = t.u32(at + 12);
    record.directory_offset = t.u32(at + 16);
    // Records where the end record itself starts, not where the directory was declared to end;
    // open_source derives `base` from it.
    record.directory_end = tail_start + at;
    return record;
  }
  return errors::invalid(errors::kNoEndRecord);
}

// When a ZIP64 locator sits right before the end record, the ZIP64 end record it points
// at replaces the end record's fields.
Status apply_zip64_end_record(const ByteSource& source, EndRecord& record) {
  // The locator must end exactly where the end record starts; with no room or no locator signature
  // the 32-bit fields stand.
  const std::uint64_t end_position = record.directory_end;
  if (end_position < kZip64LocatorSize) return {};
  std::vector<std::uint8_t> scratch;
  auto locator = read_at(source, end_position - kZip64LocatorSize, kZip64LocatorSize, scratch);
  if (!locator) return std::move(locator).take_error();
  Fields l(*locator);
  if (l.u32(0) != kZip64LocatorSignature) return {};

  // The locator's offset is relative to the archive's start; when data was put
  // in front of the archive, the record sits right before the locator instead.
  std::uint64_t locator_position = end_position - kZip64LocatorSize;
  // The first candidate is the offset the locator states, the second is the position right before
  // the locator, clamped to 0 by the min.
  for (std::uint64_t candidate :
       {l.u64(8), locator_position - std::min<std::uint64_t>(locator_position, kZip64EndSize)}) {
    // A candidate must leave the whole 56-byte record before the locator; when the locator sits
    // under 56 bytes from the start, the clamped candidate 0 fails here.
    if (candidate > locator_position || locator_position - candidate < kZip64EndSize) continue;
    auto bytes = read_at(source, candidate, kZip64EndSize, scratch);
    if (!bytes) return std::move(bytes).take_error();
    Fields z(*bytes);
    if (z.u32(0) != kZip64EndSignature) continue;
    record.multi_disk = z.u32(16) != 0 || z.u32(20) != 0;
    record.entries = z.u64(32);
    record.directory_size = z.u64(40);
    record.directory_offset = z.u64(48);
    // Pointing directory_end at the ZIP64 end record keeps the `base` computation in open_source
    // right, since the directory ends there.
    record.directory_end = candidate;
    return {};
  }
  return errors::invalid(errors::kBadZip64Record);
}

Result<EndRecord> find_end_record(const ByteSource& source) {
  auto record = read_end_record(source);
  if (!record) return record;
  if (auto zip64 = apply_zip64_end_record(source, *record); !zip64) {
    return std::move(zip64).take_error();
  }
  return record;
}

// Replaces 32-bit fields that say "see ZIP64" by the values of the 0x0001
// extra field, which holds only those, in this order.
Status apply_zip64_extra(std::span<const std::uint8_t> extra, Archive::Record& record) {
  // The value 0xFFFFFFFF in a 32-bit field means the real value is in the ZIP64 extra field; when
  // no field has it, the extra is not read at all.
  bool need_uncompressed = record.uncompressed_size == 0xFFFFFFFF;
  bool need_compressed = record.compressed_size == 0xFFFFFFFF;
  bool need_offset = record.local_header_offset == 0xFFFFFFFF;
  if (!need_uncompressed && !need_compressed && !need_offset) return {};
  Fields f(extra);
  std::size_t at = 0;
  // Extra blocks are a 4-byte id and length header followed by the data; a length running past the
  // extra stops the walk, which then ends in the missing-field error.
  while (at + 4 <= extra.size()) {
    std::uint16_t id = f.u16(at);
    std::size_t length = f.u16(at + 2);
    at += 4;
    if (length > extra.size() - at) break;
    if (id == kZip64ExtraId) {
      std::size_t field = at;
      std::size_t end = at + length;
      // Each needed field takes the next 8 bytes of the block, so a needed compressed size sits at
      // the start of the block when the uncompressed size is not needed.
      auto take = [&](bool needed, std::uint64_t& value) {
        if (!needed) return true;
        if (field + 8 > end) return false;
        value = f.u64(field);
        field += 8;
        return true;
      };
      if (!take(need_uncompressed, record.uncompressed_size) ||
          !take(need_compressed, record.compressed_size) ||
          !take(need_offset, record.local_header_offset)) {
        return errors::invalid(errors::kMissingZip64Field);
      }
      return {};
    }
    at += length;
  }
  return errors::invalid(errors::kMissingZip64Field);
}

// Unix permission bits live in the high half of the external attributes when the
// archive was made on Unix, or on DOS with the Unix-extension flag some tools set. Only a
// regular file (or a mode that names no kind) is marked: a link or a device entry is
// written as a plain file and must not become a program.
bool is_executable(std::uint16_t version_made_by, std::uint32_t external_attributes) {
  constexpr std::uint16_t kHostUnix = 3;
  constexpr std::uint32_t kDosUnixExtension = 0x8000;
  constexpr std::uint32_t kKindMask = 0170000;
  constexpr std::uint32_t kRegularFile = 0100000;
  // The host system is the high byte of version-made-by. For example, host 3 with attributes
  // 0x81ED0000 gives mode 0100755: a regular file with execute bits, so it is executable.
  const std::uint16_t host = version_made_by >> 8;
  const bool has_unix_mode =
      host == kHostUnix || (host == 0 && (external_attributes & kDosUnixExtension) != 0);
  const std::uint32_t mode = external_attributes >> 16;
  const std::uint32_t kind = mode & kKindMask;
  // `0111` tests the owner, group and other execute bits; any one of them is enough.
  return has_unix_mode && (kind == 0 || kind == kRegularFile) && (mode & 0111) != 0;
}

Result<std::vector<Archive::Record>> read_directory(std::span<const std::uint8_t> directory,
                                                    std::uint64_t entries) {
  std::vector<Archive::Record> records;
  // Reserve is capped by how many minimal headers fit the directory, so a large declared entry
  // count cannot force a large allocation.
  records.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(entries, directory.size() / kCentralSize)));
  Fields f(directory);
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    // `at` never passes the directory's size, so the subtraction cannot wrap; a short directory or
    // a wrong signature ends the parse.
    if (directory.size() - at < kCentralSize || f.u32(at) != kCentralSignature) {
      return errors::invalid(errors::kBadCentralHeader);
    }
    // The name, extra and comment lengths sit at offsets 28, 30 and 32 of the central header.
    std::size_t name_length = f.u16(at + 28);
    std::size_t extra_length = f.u16(at + 30);
    std::size_t comment_length = f.u16(at + 32);
    std::size_t variable = name_length + extra_length + comment_length;
    if (directory.size() - at - kCentralSize < variable) {
      return errors::invalid(errors::kBadCentralHeader);
    }
    Archive::Record record;
    record.flags = f.u16(at + 8);
    record.method = f.u16(at + 10);
    record.crc32 = f.u32(at + 16);
    record.compressed_size = f.u32(at + 20);
    record.uncompressed_size = f.u32(at + 24);
    record.local_header_offset = f.u32(at + 42);
    // Version-made-by sits at offset 4 and the external attributes at offset 38.
    record.executable = is_executable(f.u16(at + 4), f.u32(at + 38));
    auto name = directory.subspan(at + kCentralSize, name_length);
    record.raw_name.assign(reinterpret_cast<const char*>(name.data()), name.size());
    auto extra = directory.subspan(at + kCentralSize + name_length, extra_length);
    auto zip64 = apply_zip64_extra(extra, record);
    if (!zip64) return std::move(zip64).take_error();
    records.push_back(std::move(record));
    at += kCentralSize + variable;
  }
  return records;
}

// A span ending at the directory means the last entry ran into the directory; any other span end
// means it ran into the next entry.
Error overlap_error(const Archive::Record& record, std::uint64_t directory_offset) {
  return errors::invalid(record.span_end == directory_offset ? errors::kEntryOverlapsDirectory
                                                             : errors::kOverlappingEntries);
}

// Each entry owns the bytes from its local header up to the next header, or up to the
// central directory for the last one. Entries that share bytes are how a small archive
// expands one stream many times over, so such archives are refused as a whole. Here the
// local header is taken at its least size; Archive::entry checks again with its real size.
Status assign_spans(std::vector<Archive::Record>& records, std::uint64_t directory_offset) {
  // Pointers are sorted so that `records` keeps its directory order, which Archive::entry indexes
  // by.
  std::vector<Archive::Record*> by_offset;
  by_offset.reserve(records.size());
  for (auto& record : records) by_offset.push_back(&record);
  std::sort(by_offset.begin(), by_offset.end(), [](const auto* a, const auto* b) {
    return a->local_header_offset < b->local_header_offset;
  });
  for (std::size_t i = 0; i < by_offset.size(); ++i) {
    Archive::Record& record = *by_offset[i];
    const bool last = i + 1 == by_offset.size();
    // Two entries at the same offset leave the first with room 0, which fails the check below.
    record.span_end = last ? directory_offset : by_offset[i + 1]->local_header_offset;
    if (record.local_header_offset >= directory_offset) {
      return errors::invalid(errors::kEntryOverlapsDirectory);
    }
    const std::uint64_t room = record.span_end - record.local_header_offset;
    // The local header at its least size plus the compressed data must fit. Example: offsets 0 and
    // 100 with 80 compressed bytes give 100 - 30 = 70 < 80, so the archive is refused.
    if (room < kLocalSize || room - kLocalSize < record.compressed_size) {
      return overlap_error(record, directory_offset);
    }
  }
  return {};
}

bool is_supported(std::uint16_t method) {
  switch (method) {
    case kStored:
    case kDeflate:
    case kDeflate64:
    case kBzip2:
    case kLzma:
    case kZstd:
    case kXz:
      return true;
    default:
      return false;
  }
}

}  // namespace

Result<Archive> Archive::open_memory(std::string_view bytes) {
  return open_source(std::make_shared<MemorySource>(bytes));
}

Result<Archive> Archive::open_file(os::ReadOnlyFile file) {
  auto source = FileSource::make(std::move(file));
  if (!source) return std::move(source).take_error();
  return open_source(std::shared_ptr<const ByteSource>(std::move(*source)));
}

Result<Archive> Archive::open_path(const std::filesystem::path& path) {
  auto file = os::ReadOnlyFile::open(path);
  // A failure to open the file is reported as an I/O error, not as an invalid archive.
  if (!file) return errors::io(file.error());
  return open_file(std::move(*file));
}

Result<Archive> Archive::open_source(std::shared_ptr<const ByteSource> source) {
  auto end = find_end_record(*source);
  if (!end) return std::move(end).take_error();
  if (end->multi_disk) return errors::unsupported(errors::kMultiDisk);
  // Both checks are written as subtractions so that an offset plus size near 2^64 cannot wrap.
  if (end->directory_size > end->directory_end ||
      end->directory_offset > end->directory_end - end->directory_size) {
    return errors::invalid(errors::kCentralDirectoryOutside);
  }
  // Example: an end record at 1000 with a directory of size 200 declared at offset 700 gives base
  // 100, that is, 100 bytes sit in front of the archive.
  std::uint64_t base = end->directory_end - end->directory_size - end->directory_offset;
  std::vector<std::uint8_t> scratch;
  auto directory = read_at(*source, base + end->directory_offset,
                           static_cast<std::size_t>(end->directory_size), scratch);
  if (!directory) return std::move(directory).take_error();
  auto records = read_directory(*directory, end->entries);
  if (!records) return std::move(records).take_error();
  // Spans are computed on relative offsets, matching the relative directory_offset passed here.
  if (auto spans = assign_spans(*records, end->directory_offset); !spans) {
    return std::move(spans).take_error();
  }
  return Archive(std::move(source), base, end->directory_offset, std::move(*records));
}

Result<Entry> Archive::entry(std::size_t index) const {
  if (index >= records_.size()) return errors::plain(errors::kFileNotFound);
  const Record& record = records_[index];
  // Encryption is refused before the method check, so an encrypted entry reports "password
  // required" whatever its method.
  if ((record.flags & kFlagEncrypted) != 0 || record.method == kMethodAes) {
    return errors::unsupported(errors::kPasswordRequired);
  }
  if (!is_supported(record.method)) return errors::unsupported(errors::kMethodNotSupported);

  std::uint64_t header_position = base_ + record.local_header_offset;
  // Each comparison bounds the next one: the header position, then 30 bytes from it, must lie
  // inside the source.
  if (record.local_header_offset > source_->size() || header_position > source_->size() ||
      source_->size() - header_position < kLocalSize) {
    return errors::invalid(errors::kBadLocalHeader);
  }
  std::vector<std::uint8_t> scratch;
  auto header = read_at(*source_, header_position, kLocalSize, scratch);
  if (!header) return std::move(header).take_error();
  Fields h(*header);
  if (h.u32(0) != kLocalSignature) return errors::invalid(errors::kBadLocalHeader);
  // The data follows the local header's own name and extra lengths at offsets 26 and 28, which may
  // differ from the central header's.
  std::uint64_t data_offset = header_position + kLocalSize + h.u16(26) + h.u16(28);
  if (data_offset > source_->size() || record.compressed_size > source_->size() - data_offset) {
    return errors::invalid(errors::kDataOutside);
  }
  // This repeats the span check of assign_spans with the real local header size, now in absolute
  // positions.
  const std::uint64_t span_end = base_ + record.span_end;
  if (data_offset > span_end || record.compressed_size > span_end - data_offset) {
    return overlap_error(record, directory_offset_);
  }

  Entry entry;
  entry.name = decode_entry_name(record.raw_name, (record.flags & kFlagUtf8) != 0);
  // An entry counts as a directory only when its decoded name ends in '/'.
  entry.is_directory = !entry.name.empty() && entry.name.back() == '/';
  entry.size = record.uncompressed_size;
  entry.compressed_size = record.compressed_size;
  entry.crc32 = record.crc32;
  entry.method = record.method;
  entry.executable = record.executable;
  entry.source = source_;
  entry.data_offset = data_offset;
  return entry;
}

EntryReader Entry::reader(bool check_crc) const {
  // The decoder's input is bounded to the compressed bytes starting at data_offset.
  CompressedInput input(source, data_offset, compressed_size);
  std::unique_ptr<Decoder> decoder;
  switch (method) {
    case kDeflate:
      decoder = make_inflate_decoder(std::move(input));
      break;
    case kDeflate64:
      decoder = make_deflate64_decoder(std::move(input));
      break;
    case kBzip2:
      decoder = make_bzip2_decoder(std::move(input));
      break;
    case kLzma:
      // LZMA is the only decoder given the declared uncompressed size.
      decoder = make_lzma_decoder(std::move(input), size);
      break;
    case kZstd:
      decoder = make_zstd_decoder(std::move(input));
      break;
    case kXz:
      decoder = make_xz_decoder(std::move(input));
      break;
    // Archive::entry refuses unsupported methods, so this branch is reached only for stored
    // entries that came through it.
    default:  // only stored is left: Archive::entry refuses the rest
      decoder = make_stored_decoder(std::move(input));
      break;
  }
  return EntryReader(std::move(decoder), size, crc32, check_crc);
}

EntryReader::EntryReader(std::unique_ptr<Decoder> decoder, std::uint64_t size, std::uint32_t crc32,
                         bool check_crc)
    : decoder_(std::move(decoder)),
      declared_size_(size),
      expected_crc_(crc32),
      check_crc_(check_crc) {}

Result<std::size_t> EntryReader::read(std::span<char> out) {
  // A failure is sticky: every later call returns the same message again.
  if (failure_) return errors::plain(*failure_);
  if (finished_ || out.empty()) return std::size_t{0};
  auto fail = [&](Error error) -> Result<std::size_t> {
    failure_ = error.message;
    return error;
  };
  // Ask for at most one byte beyond the declared size, enough to notice a
  // stream that runs over it without inflating any further.
  std::uint64_t remaining = declared_size_ - produced_;
  // Example: with 10 bytes declared, 8 produced and a 4096-byte buffer, 3 bytes are asked for;
  // getting all 3 means the stream is too large.
  std::size_t ask = remaining < out.size() ? static_cast<std::size_t>(remaining) + 1 : out.size();
  auto got =
      decoder_->read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), ask));
  if (!got) return fail(std::move(got).take_error());
  std::size_t n = *got;
  if (n > remaining) return fail(errors::invalid(errors::kTooLarge));
  // Zero bytes read means the stream has ended: the produced total must equal the declared size
  // and the running CRC must match before the reader counts as finished.
  if (n == 0) {
    if (produced_ != declared_size_) return fail(errors::invalid(errors::kTooSmall));
    if (check_crc_ && crc_ != expected_crc_) return fail(errors::plain(errors::kInvalidChecksum));
    finished_ = true;
    return std::size_t{0};
  }
  if (check_crc_) {
    // zlib's crc32_z keeps the running CRC over exactly the bytes returned so far.
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(out.data()), n));
  }
  produced_ += n;
  return n;
}

}  // namespace vandel::zip
