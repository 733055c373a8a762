/*
 * Builds a zip archive one entry at a time, then closes it with the central directory. add_file
 * writes a local header with placeholder CRC and sizes, then streams the source through a
 * Compressor in 1 MiB pieces. It seeks back to fill in the real values and records a Central
 * entry. add_directory records a data-less entry, and finish turns entries_ into the central
 * directory and end records and closes the stream. Each entry's offset is the stream position
 * before its header, so every add must come before finish. The fixed date and flags keep the
 * output bytes the same for the same input.
 */
#include "archive_writer.hpp"

#include <zlib.h>

#include <limits>

#include "files.hpp"

namespace vandel::admin {
namespace {

// In a 32-bit size or offset field, 0xFFFFFFFF is the marker that the real value sits in a ZIP64
// extra field.
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();
// Above this an entry's sizes might not fit 32 bits once compressed: ZIP64 from the start.
constexpr std::uint64_t kZip64Threshold = 0xF0000000u;
// Each read takes 1 MiB, which is also the size of the buffer allocated per add_file call.
constexpr std::size_t kReadPiece = 1 << 20;
// 1980-01-01 00:00, the first time the format can hold; the patcher applies no times.
constexpr std::uint16_t kDosTime = 0;
// DOS dates pack (year - 1980) << 9 | month << 5 | day, so 1980-01-01 gives 0x0021.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// General purpose flag bit 11 marks entry names as UTF-8.
constexpr std::uint16_t kUtf8Names = 1 << 11;
// The high byte 3 names a Unix host, so readers take the mode from the high half of the external
// attributes. The low byte 63 is format version 6.3.
constexpr std::uint16_t kMadeByUnix = (3 << 8) | 63;

// Every zip field is little-endian, lowest byte first. For example, put16 of 0x0021 emits 0x21
// then 0x00.
void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// In ZIP64 mode the field gets the marker value, otherwise the low 32 bits. Callers pass zip64 as
// false only once the value is below kMax32.
std::uint32_t clamp32(std::uint64_t v, bool zip64) {
  return zip64 ? kMax32 : static_cast<std::uint32_t>(v);
}

// Any execute bit counts. A status error counts as not executable, so the entry then gets mode
// 0644.
bool is_executable(const std::filesystem::path& path) {
  std::error_code error;
  const auto perms = std::filesystem::status(path, error).permissions();
  using std::filesystem::perms;
  return !error &&
         (perms & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

}  // namespace

Result<ZipWriter> ZipWriter::create(const std::filesystem::path& path, Options options) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return make_error("cannot create " + utf8_of(path));
  return ZipWriter(path, std::move(out), options);
}

Status ZipWriter::failure() const {
  return make_error("cannot write " + utf8_of(path_));
}

// All output goes through here, so any stream failure returns "cannot write" naming the archive
// path.
Status ZipWriter::write(const std::string& bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out_ ? Status{} : failure();
}

Status ZipWriter::add_file(const std::string& name, const std::filesystem::path& source,
                           Method method) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return make_error("cannot read " + utf8_of(source));
  std::error_code error;
  // This size only decides ZIP64 up front. The stored sizes come from the bytes actually read
  // below.
  const std::uint64_t expected_size = std::filesystem::file_size(source, error);
  if (error) return make_error("cannot read " + utf8_of(source));

  const std::uint64_t offset = static_cast<std::uint64_t>(out_.tellp());
  // The threshold 0xF0000000 is 4,026,531,840 bytes. That leaves 268,435,455 bytes below the
  // 32-bit limit for data that grows when compressed.
  const bool zip64 = options_.force_zip64 || expected_size >= kZip64Threshold;
  // ZIP64 needs version 45. Bzip2 (46), xz and zstd (63) are already higher, so max keeps their
  // value.
  const std::uint16_t needed = std::max<std::uint16_t>(version_needed(method), zip64 ? 45 : 0);

  // The local header first, with CRC and sizes filled in once the data is written.
  std::string header;
  // The fixed 30-byte part holds the signature, version, flags, method, time, date, CRC at offset
  // 14, compressed size at 18, size at 22, and the name and extra lengths. In ZIP64 mode the sizes
  // are markers, and a 20-byte extra field (id 1, length 16, two 64-bit sizes) follows the name.
  put32(header, 0x04034b50);
  put16(header, needed);
  put16(header, kUtf8Names);
  put16(header, static_cast<std::uint16_t>(method));
  put16(header, kDosTime);
  put16(header, kDosDate);
  put32(header, 0);
  put32(header, zip64 ? kMax32 : 0);
  put32(header, zip64 ? kMax32 : 0);
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, zip64 ? 20 : 0);
  header += name;
  if (zip64) {
    put16(header, 0x0001);
    put16(header, 16);
    put64(header, 0);
    put64(header, 0);
  }
  if (auto written = write(header); !written) return written;

  auto compressor = make_compressor(method);
  // crc32(0, nullptr, 0) returns zlib's starting CRC value.
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::string piece(kReadPiece, '\0');
  std::string packed;
  for (;;) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // Only bad() means a real read error. A short final read also sets eof and fail, and that is
    // expected here.
    if (in.bad()) return make_error("cannot read " + utf8_of(source));
    // A short read marks the end. A file of exactly 2 MiB takes two full reads and then a third
    // that returns 0 bytes with last set, so the compressor still gets its final call. An empty
    // file gets that call on the first pass.
    const bool last = got < piece.size();
    crc = static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(got)));
    size += got;
    // Packed is cleared each pass, so only this piece's output is counted and written.
    packed.clear();
    if (auto put = compressor->put({piece.data(), got}, last, packed); !put) return put;
    compressed_size += packed.size();
    if (auto written = write(packed); !written) return written;
    if (last) break;
  }
  // If ZIP64 was not chosen up front, the header has no room for 64-bit sizes. Real data that
  // reached 32 bits then ends the call with an error.
  if (!zip64 && (size >= kMax32 || compressed_size >= kMax32)) {
    return make_error(utf8_of(source) + " changed while it was archived");
  }

  // The end position is kept so appending can resume after the header is patched.
  const auto end = out_.tellp();
  std::string fields;
  put32(fields, crc);
  // Fields is built as CRC, size and compressed size, then its first 4 bytes are dropped. The
  // remaining 16 bytes go into the extra field data at offset + 30 + name length + 4, past the
  // extra field's id and length. The CRC is written on its own at offset 14 because the 32-bit
  // sizes keep their markers.
  if (zip64) {
    out_.seekp(static_cast<std::streamoff>(offset + 30 + name.size() + 4));
    put64(fields, size);
    put64(fields, compressed_size);
    fields.erase(0, 4);
    std::string crc_field;
    put32(crc_field, crc);
    if (auto written = write(fields); !written) return written;
    out_.seekp(static_cast<std::streamoff>(offset + 14));
    if (auto written = write(crc_field); !written) return written;
  } else {
    // Without ZIP64, the CRC, compressed size and size sit next to each other at offsets 14 to 25,
    // so a single write fills them.
    put32(fields, static_cast<std::uint32_t>(compressed_size));
    put32(fields, static_cast<std::uint32_t>(size));
    out_.seekp(static_cast<std::streamoff>(offset + 14));
    if (auto written = write(fields); !written) return written;
  }
  // Seeking back to the end means the next entry, or the central directory, is appended after this
  // entry's data.
  out_.seekp(end);
  if (!out_) return failure();

  // 0100000 is the regular-file type. Permissions are normalised to 0755 or 0644, so only whether
  // the file is executable carries over.
  const std::uint32_t mode = 0100000 | (is_executable(source) ? 0755 : 0644);
  entries_.push_back(
      {name, needed, static_cast<std::uint16_t>(method), crc, compressed_size, size, offset, mode});
  return {};
}

// A directory entry is stored with method 0, zero CRC and sizes, and no data. It needs only
// version 20, and its mode 040755 carries the directory type.
Status ZipWriter::add_directory(const std::string& name) {
  const std::uint64_t offset = static_cast<std::uint64_t>(out_.tellp());
  std::string header;
  put32(header, 0x04034b50);
  put16(header, 20);
  put16(header, kUtf8Names);
  put16(header, 0);
  put16(header, kDosTime);
  put16(header, kDosDate);
  put32(header, 0);
  put32(header, 0);
  put32(header, 0);
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);
  header += name;
  if (auto written = write(header); !written) return written;
  entries_.push_back({name, 20, 0, 0, 0, 0, offset, 040755});
  return {};
}

Status ZipWriter::finish() {
  const std::uint64_t directory_offset = static_cast<std::uint64_t>(out_.tellp());
  std::string directory;
  for (const auto& e : entries_) {
    // Each field goes to the ZIP64 extra only if that field overflows, or when forcing. The values
    // are written in the order size, compressed size, offset, skipping those not needed.
    const bool big_size = options_.force_zip64 || e.size >= kMax32;
    const bool big_packed = options_.force_zip64 || e.compressed_size >= kMax32;
    const bool big_offset = options_.force_zip64 || e.offset >= kMax32;
    std::string extra;
    if (big_size || big_packed || big_offset) {
      std::string values;
      if (big_size) put64(values, e.size);
      if (big_packed) put64(values, e.compressed_size);
      if (big_offset) put64(values, e.offset);
      put16(extra, 0x0001);
      put16(extra, static_cast<std::uint16_t>(values.size()));
      extra += values;
    }
    put32(directory, 0x02014b50);
    put16(directory, kMadeByUnix);
    // Any entry with a ZIP64 extra raises the version needed to at least 45, directories included.
    put16(directory,
          extra.empty() ? e.version_needed : std::max<std::uint16_t>(e.version_needed, 45));
    put16(directory, kUtf8Names);
    put16(directory, e.method);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, e.crc);
    put32(directory, clamp32(e.compressed_size, big_packed));
    put32(directory, clamp32(e.size, big_size));
    put16(directory, static_cast<std::uint16_t>(e.name.size()));
    put16(directory, static_cast<std::uint16_t>(extra.size()));
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    // Unix mode in the high half; the DOS directory bit for tools that read only that.
    put32(directory, (e.mode << 16) | ((e.mode & 040000) ? 0x10 : 0));
    put32(directory, clamp32(e.offset, big_offset));
    directory += e.name;
    directory += extra;
  }
  if (auto written = write(directory); !written) return written;

  const std::uint64_t count = entries_.size();
  const std::uint64_t directory_size = directory.size();
  // 0xFFFF is the count marker in the classic end record, so 65,535 entries already need the ZIP64
  // end record.
  const bool zip64 = options_.force_zip64 || count >= 0xFFFF || directory_offset >= kMax32 ||
                     directory_size >= kMax32;
  std::string end;
  if (zip64) {
    // The ZIP64 end record starts right after the central directory, and the locator that follows
    // points back to it.
    const std::uint64_t record_offset = directory_offset + directory_size;
    put32(end, 0x06064b50);
    // 44 is the record's length not counting its 4-byte signature and this 8-byte field: 56 - 12.
    put64(end, 44);
    put16(end, kMadeByUnix);
    put16(end, 45);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, directory_size);
    put64(end, directory_offset);
    put32(end, 0x07064b50);
    put32(end, 0);
    put64(end, record_offset);
    // The locator ends with a total disk count of 1.
    put32(end, 1);
  }
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  // With ZIP64, the classic record holds only markers, which send readers to the ZIP64 record.
  put16(end, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put16(end, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put32(end, clamp32(directory_size, zip64));
  put32(end, clamp32(directory_offset, zip64));
  put16(end, 0);
  if (auto written = write(end); !written) return written;
  // The stream is checked after close, so a failed final flush is still reported.
  out_.close();
  return out_ ? Status{} : failure();
}

}  // namespace vandel::admin
