/*
 * Builds zip archives byte by byte so tests get headers that real tools refuse to write.
 * write_archive writes each local header and its data, then the central directory, then the end
 * records. All of it goes through Output, which either appends to a string or writes to a FILE and
 * seeks over holes. make_zip and write_zip_file only choose that mode; deflate_raw and deflated
 * prepare method 8 entries.
 */
#include "zip_writer.hpp"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace vandel::test {
namespace {

// With a null FILE the bytes go to memory_, otherwise to the file. offset_ counts them in both
// modes, and every offset recorded in the archive comes from it.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) {}
  void put(const std::string& bytes) {
    if (file_) {
      if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        throw std::runtime_error("write failed");
      }
    } else {
      memory_ += bytes;
    }
    offset_ += bytes.size();
  }
  // In a file the hole is a forward seek, which stays sparse once later bytes are written beyond
  // it. That always happens, since the directory follows every entry. In memory the hole is zeros,
  // so offsets match in both modes.
  void skip(std::uint64_t n) {
    if (n == 0) return;
    if (file_) {
      if (fseeko(file_, static_cast<off_t>(n), SEEK_CUR) != 0) throw std::runtime_error("seek");
    } else {
      memory_.append(n, '\0');
    }
    offset_ += n;
  }
  std::uint64_t offset() const { return offset_; }
  std::string& memory() { return memory_; }

 private:
  std::FILE* file_;
  std::string memory_;
  std::uint64_t offset_ = 0;
};

// Appends only the low `bytes` bytes, little-endian, and drops higher bits: le(s, 0x1234, 2)
// appends 0x34 then 0x12.
void le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void write_archive(Output& out, const std::vector<ZipEntrySpec>& entries,
                   const ZipOptions& options) {
  // base is taken after the prefix, so recorded offsets count from the archive's own start: with a
  // 100-byte prefix the first local header lies at file offset 100 but is recorded as 0.
  out.put(options.prefix);
  std::uint64_t base = out.offset();
  std::vector<std::uint64_t> offsets;
  for (const auto& e : entries) {
    // The hole counts as stored bytes; size and crc default to that length and to the CRC of data
    // alone, unless the spec overrides them.
    std::uint64_t compressed = e.data.size() + e.hole;
    std::uint64_t size = e.size.value_or(compressed);
    std::uint32_t crc = e.crc.value_or(static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size())));
    offsets.push_back(out.offset() - base);
    std::string h;
    le(h, 0x04034b50, 4);
    le(h, options.zip64 ? 45 : 20, 2);
    le(h, e.flags | (e.data_descriptor ? 8 : 0), 2);
    le(h, e.method, 2);
    le(h, 0, 4);  // time, date
    le(h, e.data_descriptor ? 0 : crc, 4);
    // Under ZIP64 both sizes are the all-ones marker, with or without a descriptor, and the real
    // values go into the 16-byte extra field below.
    le(h, options.zip64 ? 0xFFFFFFFF : (e.data_descriptor ? 0 : compressed), 4);
    le(h, options.zip64 ? 0xFFFFFFFF : (e.data_descriptor ? 0 : size), 4);
    le(h, e.name.size(), 2);
    le(h, options.zip64 ? 20 : 0, 2);
    h += e.name;
    if (options.zip64) {
      le(h, 1, 2);
      le(h, 16, 2);
      le(h, size, 8);
      le(h, compressed, 8);
    }
    out.put(h);
    out.put(e.data);
    out.skip(e.hole);
    if (e.data_descriptor) {
      std::string d;
      le(d, 0x08074b50, 4);
      le(d, crc, 4);
      le(d, compressed, options.zip64 ? 8 : 4);
      le(d, size, options.zip64 ? 8 : 4);
      out.put(d);
    }
  }
  // Values are recomputed exactly as in the first loop, so the central directory agrees with the
  // local headers.
  std::uint64_t directory_start = out.offset() - base;
  std::string cd;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    std::uint64_t compressed = e.data.size() + e.hole;
    std::uint64_t size = e.size.value_or(compressed);
    std::uint32_t crc = e.crc.value_or(static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size())));
    le(cd, 0x02014b50, 4);
    // Version made by carries host byte 3, Unix, which is what lets readers take the high 16 bits
    // of the external attributes as unix_mode.
    le(cd, 0x031E, 2);
    le(cd, options.zip64 ? 45 : 20, 2);
    le(cd, e.flags | (e.data_descriptor ? 8 : 0), 2);
    le(cd, e.method, 2);
    le(cd, 0, 4);
    le(cd, crc, 4);
    le(cd, options.zip64 ? 0xFFFFFFFF : compressed, 4);
    le(cd, options.zip64 ? 0xFFFFFFFF : size, 4);
    le(cd, e.name.size(), 2);
    le(cd, options.zip64 ? 28 : 0, 2);
    le(cd, 0, 2);                                              // comment
    le(cd, 0, 2);                                              // disk
    le(cd, 0, 2);                                              // internal attributes
    le(cd, static_cast<std::uint64_t>(e.unix_mode) << 16, 4);  // external attributes
    le(cd, options.zip64 ? 0xFFFFFFFF : offsets[i], 4);
    cd += e.name;
    if (options.zip64) {
      le(cd, 1, 2);
      le(cd, 24, 2);
      le(cd, size, 8);
      le(cd, compressed, 8);
      le(cd, offsets[i], 8);
    }
  }
  out.put(cd);
  std::string end;
  // ZIP64 end record, 44 bytes long after its signature and size fields, then the locator that
  // points back at it and names a single disk.
  if (options.zip64) {
    std::uint64_t zip64_end = out.offset() - base;
    le(end, 0x06064b50, 4);
    le(end, 44, 8);
    le(end, 45, 2);
    le(end, 45, 2);
    le(end, 0, 4);
    le(end, 0, 4);
    le(end, entries.size(), 8);
    le(end, entries.size(), 8);
    le(end, cd.size(), 8);
    le(end, directory_start, 8);
    le(end, 0x07064b50, 4);
    le(end, 0, 4);
    le(end, zip64_end, 8);
    le(end, 1, 4);
  }
  // Always written; under ZIP64 its counts, directory size and offset are all-ones markers that
  // send readers to the records above.
  le(end, 0x06054b50, 4);
  le(end, 0, 4);
  le(end, options.zip64 ? 0xFFFF : entries.size(), 2);
  le(end, options.zip64 ? 0xFFFF : entries.size(), 2);
  le(end, options.zip64 ? 0xFFFFFFFF : cd.size(), 4);
  le(end, options.zip64 ? 0xFFFFFFFF : directory_start, 4);
  le(end, options.comment.size(), 2);
  end += options.comment;
  out.put(end);
}

}  // namespace

std::string make_zip(const std::vector<ZipEntrySpec>& entries, const ZipOptions& options) {
  Output out(nullptr);
  write_archive(out, entries, options);
  return std::move(out.memory());
}

void write_zip_file(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries,
                    const ZipOptions& options) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot create " + path.string());
  Output out(file);
  write_archive(out, entries, options);
  std::fclose(file);
}

std::uint32_t crc32_of(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// Negative window bits give raw deflate, with no zlib header or trailer.
std::string deflate_raw(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound lets one Z_FINISH call complete the whole stream; the buffer is cut to total_out,
  // and anything short of Z_STREAM_END throws.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

// crc and size describe the uncompressed input, since the defaults would describe the compressed
// bytes held in data.
ZipEntrySpec deflated(std::string name, std::string_view data) {
  return {.name = std::move(name),
          .data = deflate_raw(data),
          .method = 8,
          .crc = crc32_of(data),
          .size = data.size()};
}

}  // namespace vandel::test
