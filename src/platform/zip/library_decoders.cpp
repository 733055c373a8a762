/*
 * Wraps stored, Deflate, bzip2, LZMA, XZ and Zstandard data as Decoder objects that fill a
 * caller's buffer from a CompressedInput. Each decoder pulls compressed pieces through a PieceFeed
 * and hands the unread bytes to its library. It then advances the feed by what the library
 * consumed and returns as soon as any output was produced. A step that produces nothing loops for
 * the next piece, and input that ends before the stream does becomes a truncation error. The first
 * failure is kept in a Sticky and answered again by every later read. The classes stay in an
 * anonymous namespace and are reached only through the make_* functions.
 */
#include "platform/zip/library_decoders.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/zip/zip_errors.hpp"

namespace vandel::zip {
namespace {

// Shared bookkeeping: the current input piece, pulled when the library has used
// up the last one, and a sticky failure.
class PieceFeed {
 public:
  explicit PieceFeed(CompressedInput input) : input_(std::move(input)) {}

  // Makes sure a piece is at hand unless the input is exhausted.
  Status ensure() {
    // A new piece is pulled only when the current one is used up. An empty piece from next() marks
    // the end, after which no more pieces are requested.
    if (position_ < piece_.size() || done_) return {};
    auto piece = input_.next();
    if (!piece) return std::move(piece).take_error();
    piece_ = *piece;
    position_ = 0;
    // done_ is set here only, with position_ at 0, so data() and available() still describe a
    // valid empty piece.
    if (piece_.empty()) done_ = true;
    return {};
  }
  // Callers pass only what their library consumed out of available(), which keeps position_ within
  // the piece.
  void advance(std::size_t consumed) { position_ += consumed; }
  const std::uint8_t* data() const { return piece_.data() + position_; }
  std::size_t available() const { return piece_.size() - position_; }
  // True after the empty piece that ends the input. Decoders use it to choose LZMA_FINISH, or to
  // turn a step without output into a truncation error.
  bool done() const { return done_ && available() == 0; }

 private:
  CompressedInput input_;
  std::span<const std::uint8_t> piece_;
  std::size_t position_ = 0;
  bool done_ = false;
};

// Remembers the first failure so later reads repeat it instead of touching a
// library stream in an error state.
class Sticky {
 public:
  // Keeps only the message text and hands the error back, so a decoder can fail and remember it in
  // one return statement.
  Result<std::size_t> fail(Error error) {
    text_ = error.message;
    return error;
  }
  // Rebuilt from the stored text on each call, so every read after a failure answers the same
  // message without touching the library stream again.
  std::optional<Error> failure() const {
    if (!text_) return std::nullopt;
    return errors::plain(*text_);
  }

 private:
  std::optional<std::string> text_;
};

class StoredDecoder final : public Decoder {
 public:
  explicit StoredDecoder(CompressedInput input) : feed_(std::move(input)) {}
  // Copies as much of the current piece as fits. A read can stop short at a piece boundary, and it
  // answers 0 once the input has ended.
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (auto failure = sticky_.failure()) return *failure;
    auto ready = feed_.ensure();
    if (!ready) return sticky_.fail(std::move(ready).take_error());
    std::size_t n = std::min(out.size(), feed_.available());
    if (n > 0) std::memcpy(out.data(), feed_.data(), n);
    feed_.advance(n);
    return n;
  }

 private:
  PieceFeed feed_;
  Sticky sticky_;
};

class InflateDecoder final : public Decoder {
 public:
  // Negative window bits select raw Deflate with no zlib header or trailer. A failed init is not
  // thrown; it is reported by the first read as a setup error.
  explicit InflateDecoder(CompressedInput input) : feed_(std::move(input)) {
    ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
  }
  ~InflateDecoder() override {
    if (ready_) inflateEnd(&stream_);
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (auto failure = sticky_.failure()) return *failure;
    if (!ready_) return sticky_.fail(errors::plain(errors::kDecoderSetup));
    // After the stream's end, every read answers 0 even if input bytes remain.
    if (ended_) return std::size_t{0};
    for (;;) {
      auto fed = feed_.ensure();
      if (!fed) return sticky_.fail(std::move(fed).take_error());
      stream_.next_in = const_cast<Bytef*>(feed_.data());
      // Both counts are capped at 2^30 to fit zlib's uInt. A 3 GiB output buffer, for example, is
      // filled 1 GiB per call.
      stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(feed_.available(), 1u << 30));
      stream_.next_out = out.data();
      stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
      // The counts before the call give, by difference, the bytes consumed (fed back to the
      // PieceFeed) and the bytes produced.
      uInt in_before = stream_.avail_in;
      uInt out_before = stream_.avail_out;
      int status = inflate(&stream_, Z_NO_FLUSH);
      feed_.advance(in_before - stream_.avail_in);
      std::size_t produced = out_before - stream_.avail_out;
      if (status == Z_STREAM_END) {
        ended_ = true;
        return produced;
      }
      // Z_BUF_ERROR only means no progress was possible with this input and output, so it is not a
      // failure. Like Z_OK, it falls through to the checks below.
      if (status != Z_OK && status != Z_BUF_ERROR) {
        return sticky_.fail(errors::plain(stream_.msg ? stream_.msg : errors::kCorruptStream));
      }
      if (produced > 0) return produced;
      // With no output yet, a live input means another loop for the next piece. An ended input
      // with the stream still open means the data was cut short.
      if (feed_.done()) return sticky_.fail(errors::plain(errors::kTruncatedStream));
    }
  }

 private:
  PieceFeed feed_;
  Sticky sticky_;
  z_stream stream_{};
  bool ready_ = false;
  bool ended_ = false;
};

class Bzip2Decoder final : public Decoder {
 public:
  explicit Bzip2Decoder(CompressedInput input) : feed_(std::move(input)) {
    // Verbosity 0, and small set to 0 so the library uses its normal, faster memory mode.
    ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
  }
  ~Bzip2Decoder() override {
    if (ready_) BZ2_bzDecompressEnd(&stream_);
  }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (auto failure = sticky_.failure()) return *failure;
    if (!ready_) return sticky_.fail(errors::plain(errors::kDecoderSetup));
    if (ended_) return std::size_t{0};
    for (;;) {
      auto fed = feed_.ensure();
      if (!fed) return sticky_.fail(std::move(fed).take_error());
      stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(feed_.data()));
      // Same 2^30 caps as the inflate path, because bz_stream counts are unsigned int.
      stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(feed_.available(), 1u << 30));
      stream_.next_out = reinterpret_cast<char*>(out.data());
      stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(out.size(), 1u << 30));
      unsigned in_before = stream_.avail_in;
      unsigned out_before = stream_.avail_out;
      int status = BZ2_bzDecompress(&stream_);
      feed_.advance(in_before - stream_.avail_in);
      std::size_t produced = out_before - stream_.avail_out;
      if (status == BZ_STREAM_END) {
        ended_ = true;
        return produced;
      }
      // Wrong magic and memory exhaustion get their own messages. Any other status besides BZ_OK
      // is reported as damaged data.
      if (status == BZ_DATA_ERROR_MAGIC) return sticky_.fail(errors::plain(errors::kBzip2Magic));
      if (status == BZ_MEM_ERROR) return sticky_.fail(errors::plain(errors::kOutOfMemory));
      if (status != BZ_OK) return sticky_.fail(errors::plain(errors::kBzip2Data));
      if (produced > 0) return produced;
      if (feed_.done()) return sticky_.fail(errors::plain(errors::kTruncatedStream));
    }
  }

 private:
  PieceFeed feed_;
  Sticky sticky_;
  bz_stream stream_{};
  bool ready_ = false;
  bool ended_ = false;
};

// Maps a liblzma status to a message. LZMA_BUF_ERROR, meaning no progress was possible, is
// reported as truncation, and statuses not named here are generic data errors.
std::string_view lzma_text(lzma_ret status) {
  switch (status) {
    case LZMA_MEM_ERROR:
      return errors::kOutOfMemory;
    case LZMA_MEMLIMIT_ERROR:
      return errors::kLzmaMemory;
    case LZMA_FORMAT_ERROR:
      return errors::kLzmaFormat;
    case LZMA_OPTIONS_ERROR:
      return errors::kLzmaOptions;
    case LZMA_BUF_ERROR:
      return errors::kTruncatedStream;
    default:
      return errors::kLzmaData;
  }
}

// Runs an lzma_stream (XZ, or raw LZMA1 once its header has been read).
class LzmaStreamDecoder final : public Decoder {
 public:
  // `zip_lzma`: method 14 with its zip header; otherwise an XZ stream.
  LzmaStreamDecoder(CompressedInput input, bool zip_lzma, std::uint64_t uncompressed_size)
      : feed_(std::move(input)), zip_lzma_(zip_lzma), uncompressed_size_(uncompressed_size) {}
  ~LzmaStreamDecoder() override { lzma_end(&stream_); }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (auto failure = sticky_.failure()) return *failure;
    if (ended_) return std::size_t{0};
    // Setup waits for the first read, because the zip LZMA header has to be read from the input
    // itself. A setup failure becomes sticky like any other.
    if (!started_) {
      auto started = start();
      if (!started) return sticky_.fail(std::move(started).take_error());
      started_ = true;
    }
    for (;;) {
      auto fed = feed_.ensure();
      if (!fed) return sticky_.fail(std::move(fed).take_error());
      stream_.next_in = feed_.data();
      // No caps here, because lzma_stream counts are size_t.
      stream_.avail_in = feed_.available();
      stream_.next_out = out.data();
      stream_.avail_out = out.size();
      std::size_t in_before = stream_.avail_in;
      // LZMA_FINISH is passed only once the input is known to be over, so liblzma checks for a
      // proper end instead of waiting for more bytes.
      lzma_ret status = lzma_code(&stream_, feed_.done() ? LZMA_FINISH : LZMA_RUN);
      feed_.advance(in_before - stream_.avail_in);
      std::size_t produced = out.size() - stream_.avail_out;
      if (status == LZMA_STREAM_END) {
        ended_ = true;
        return produced;
      }
      if (status != LZMA_OK) return sticky_.fail(errors::plain(lzma_text(status)));
      if (produced > 0) return produced;
      if (feed_.done()) return sticky_.fail(errors::plain(errors::kTruncatedStream));
    }
  }

 private:
  Status start() {
    if (!zip_lzma_) {
      // LZMA_CONCATENATED lets several XZ streams placed back to back decode as one output.
      // kMaxDecoderMemory bounds what the decoder may allocate.
      lzma_ret status = lzma_stream_decoder(&stream_, kMaxDecoderMemory, LZMA_CONCATENATED);
      if (status != LZMA_OK) return errors::plain(lzma_text(status));
      return {};
    }
    // Version (2), properties size (2), then the 5 properties bytes.
    std::uint8_t header[9];
    // The nine header bytes are read one at a time because they may span pieces. Input that ends
    // before all nine arrive is a bad header.
    for (std::size_t i = 0; i < sizeof header; ++i) {
      auto fed = feed_.ensure();
      if (!fed) return fed;
      if (feed_.available() == 0) return errors::invalid(errors::kBadLzmaHeader);
      header[i] = *feed_.data();
      feed_.advance(1);
    }
    // The properties size is little-endian and must be exactly 5 for LZMA1.
    std::uint16_t properties_size = static_cast<std::uint16_t>(header[2] | (header[3] << 8));
    // The properties byte packs lc, lp and pb as (pb*5+lp)*9+lc, so any value of 225 (9*5*5) or
    // more is out of range.
    if (properties_size != 5 || header[4] >= 9 * 5 * 5) {
      return errors::invalid(errors::kBadLzmaHeader);
    }
    // Worked example: byte 93 gives lc = 93%9 = 3, then 93/9 = 10, so lp = 10%5 = 0 and pb = 10/5
    // = 2.
    unsigned bits = header[4];
    options_ = {};
    options_.lc = bits % 9;
    bits /= 9;
    options_.lp = bits % 5;
    options_.pb = bits / 5;
    // The dictionary size is a little-endian 32-bit value.
    std::uint32_t dictionary = static_cast<std::uint32_t>(header[5]) | (header[6] << 8) |
                               (header[7] << 16) | (static_cast<std::uint32_t>(header[8]) << 24);
    // A match never reaches further back than the output so far, so the declared
    // size bounds the dictionary we need.
    std::uint64_t wanted = std::min<std::uint64_t>(dictionary, uncompressed_size_);
    // For example, a 1000-byte entry that declares an 8 MiB dictionary gets a dictionary of only
    // max(1000, LZMA_DICT_SIZE_MIN).
    wanted = std::max<std::uint64_t>(wanted, LZMA_DICT_SIZE_MIN);
    // A dictionary beyond the memory limit is refused here, before liblzma allocates anything.
    if (wanted > kMaxDecoderMemory) return errors::plain(errors::kLzmaMemory);
    options_.dict_size = static_cast<std::uint32_t>(wanted);
    // LZMA1EXT takes the declared size as the stream's length, split into 32-bit halves.
    // ALLOW_EOPM also accepts an end-of-payload marker, so streams that end either way decode.
    options_.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options_.ext_size_low = static_cast<std::uint32_t>(uncompressed_size_);
    options_.ext_size_high = static_cast<std::uint32_t>(uncompressed_size_ >> 32);
    // A filter chain ends with the LZMA_VLI_UNKNOWN entry.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_ret status = lzma_raw_decoder(&stream_, filters);
    if (status != LZMA_OK) return errors::plain(lzma_text(status));
    return {};
  }

  PieceFeed feed_;
  Sticky sticky_;
  bool zip_lzma_;
  std::uint64_t uncompressed_size_;
  lzma_options_lzma options_{};
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool started_ = false;
  bool ended_ = false;
};

class ZstdDecoder final : public Decoder {
 public:
  explicit ZstdDecoder(CompressedInput input)
      : feed_(std::move(input)), context_(ZSTD_createDCtx()) {
    // Caps the window at 2^30 bytes (1 GiB), so a frame that asks for a larger window fails
    // instead of allocating it.
    if (context_) ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, 30);
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (auto failure = sticky_.failure()) return *failure;
    if (!context_) return sticky_.fail(errors::plain(errors::kDecoderSetup));
    for (;;) {
      auto fed = feed_.ensure();
      if (!fed) return sticky_.fail(std::move(fed).take_error());
      // A finished frame followed by no more input is the end; more input is
      // another frame. An open frame may still have output to flush.
      if (feed_.done() && !frame_open_) return std::size_t{0};
      ZSTD_inBuffer in{feed_.data(), feed_.available(), 0};
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      // A returned hint of 0 means a frame has just been completed and fully flushed. Any other
      // value means the current frame is still open.
      std::size_t hint = ZSTD_decompressStream(context_, &output, &in);
      feed_.advance(in.pos);
      if (ZSTD_isError(hint)) return sticky_.fail(errors::plain(ZSTD_getErrorName(hint)));
      frame_open_ = hint != 0;
      if (output.pos > 0) return output.pos;
      // No output while the input has ended and a frame is still open means the data was cut
      // short. If the input has not ended, the loop fetches the next piece.
      if (feed_.done() && frame_open_) {
        return sticky_.fail(errors::plain(errors::kTruncatedStream));
      }
    }
  }

 private:
  PieceFeed feed_;
  Sticky sticky_;
  ZSTD_DCtx* context_;
  bool frame_open_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_stored_decoder(CompressedInput input) {
  return std::make_unique<StoredDecoder>(std::move(input));
}
std::unique_ptr<Decoder> make_inflate_decoder(CompressedInput input) {
  return std::make_unique<InflateDecoder>(std::move(input));
}
std::unique_ptr<Decoder> make_bzip2_decoder(CompressedInput input) {
  return std::make_unique<Bzip2Decoder>(std::move(input));
}
// Zip method 14: the decoder reads its own header, and the declared size bounds the dictionary.
std::unique_ptr<Decoder> make_lzma_decoder(CompressedInput input, std::uint64_t uncompressed_size) {
  return std::make_unique<LzmaStreamDecoder>(std::move(input), true, uncompressed_size);
}
std::unique_ptr<Decoder> make_zstd_decoder(CompressedInput input) {
  return std::make_unique<ZstdDecoder>(std::move(input));
}
// XZ needs no declared size. The 0 passed here is used only by the LZMA path in start, which XZ
// never takes.
std::unique_ptr<Decoder> make_xz_decoder(CompressedInput input) {
  return std::make_unique<LzmaStreamDecoder>(std::move(input), false, 0);
}

}  // namespace vandel::zip
