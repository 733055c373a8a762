/*
 * Streaming compressors behind the Compressor interface, one class per Method. Put is called
 * repeatedly with input pieces and must get last set on its final call. Each call appends whatever
 * output the library produced to `out`, while the stream state lives in the object between calls,
 * so each archive entry needs its own instance. Output is drained through a 64 KiB stack buffer
 * until the input is used up or the stream has ended. method_named maps option names to Method,
 * version_needed gives the zip version each method needs, and make_compressor builds the matching
 * class.
 */
#include "compressor.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <climits>

namespace vandel::admin {
namespace {

// 64 KiB per drain pass. A piece of input can need many passes.
constexpr std::size_t kOutPiece = 1 << 16;

// Copies the input unchanged and ignores last, since there is no stream to end.
class Store final : public Compressor {
 public:
  Status put(std::string_view in, bool, std::string& out) override {
    out.append(in);
    return {};
  }
};

// Raw deflate, as method 8 holds it.
class Deflate final : public Compressor {
 public:
  // Level 9, and negative window bits give raw deflate with no zlib header or trailer. A failed
  // init is kept in ok_ and reported by the first put.
  Deflate() { ok_ = deflateInit2(&z_, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflate() override { deflateEnd(&z_); }
  Status put(std::string_view in, bool last, std::string& out) override {
    if (!ok_) return make_error("deflate: cannot start");
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
    std::array<char, kOutPiece> piece;
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(piece.data());
      z_.avail_out = piece.size();
      const int rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) return make_error("deflate failed");
      out.append(piece.data(), piece.size() - z_.avail_out);
      // Before the end, the call is done once all input is taken and the buffer was not filled,
      // since a full buffer may hide more output. On the last piece it loops until Z_STREAM_END.
      if (last ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return {};
    }
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

class Bzip2 final : public Compressor {
 public:
  // Block size 9 (900 kB blocks), no verbosity, default work factor. As with deflate, a failed
  // init surfaces on the first put.
  Bzip2() { ok_ = BZ2_bzCompressInit(&bz_, 9, 0, 0) == BZ_OK; }
  ~Bzip2() override { BZ2_bzCompressEnd(&bz_); }
  Status put(std::string_view in, bool last, std::string& out) override {
    if (!ok_) return make_error("bzip2: cannot start");
    bz_.next_in = const_cast<char*>(in.data());
    bz_.avail_in = static_cast<unsigned>(in.size());
    std::array<char, kOutPiece> piece;
    for (;;) {
      bz_.next_out = piece.data();
      bz_.avail_out = piece.size();
      const int rc = BZ2_bzCompress(&bz_, last ? BZ_FINISH : BZ_RUN);
      if (rc < 0) return make_error("bzip2 failed");
      out.append(piece.data(), piece.size() - bz_.avail_out);
      // BZ_RUN is done once all input is taken. BZ_FINISH must loop until BZ_STREAM_END.
      if (last ? rc == BZ_STREAM_END : bz_.avail_in == 0) return {};
    }
  }

 private:
  bz_stream bz_{};
  bool ok_ = false;
};

class Xz final : public Compressor {
 public:
  // An xz stream at preset 6 with a CRC64 check.
  Xz() { ok_ = lzma_easy_encoder(&xz_, 6, LZMA_CHECK_CRC64) == LZMA_OK; }
  ~Xz() override { lzma_end(&xz_); }
  Status put(std::string_view in, bool last, std::string& out) override {
    if (!ok_) return make_error("xz: cannot start");
    xz_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    xz_.avail_in = in.size();
    std::array<std::uint8_t, kOutPiece> piece;
    for (;;) {
      xz_.next_out = piece.data();
      xz_.avail_out = piece.size();
      const lzma_ret rc = lzma_code(&xz_, last ? LZMA_FINISH : LZMA_RUN);
      if (rc != LZMA_OK && rc != LZMA_STREAM_END) return make_error("xz failed");
      out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - xz_.avail_out);
      // Same stop rule as deflate: input used up with buffer room left, or LZMA_STREAM_END when
      // finishing.
      if (last ? rc == LZMA_STREAM_END : (xz_.avail_in == 0 && xz_.avail_out != 0)) return {};
    }
  }

 private:
  lzma_stream xz_ = LZMA_STREAM_INIT;
  bool ok_ = false;
};

class Zstd final : public Compressor {
 public:
  // A null context is kept and reported by put. The level is set to 19 only when the context
  // exists.
  Zstd() : cctx_(ZSTD_createCCtx()) {
    if (cctx_) ZSTD_CCtx_setParameter(cctx_, ZSTD_c_compressionLevel, 19);
  }
  ~Zstd() override { ZSTD_freeCCtx(cctx_); }
  Status put(std::string_view in, bool last, std::string& out) override {
    if (!cctx_) return make_error("zstd: cannot start");
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    std::array<char, kOutPiece> piece;
    for (;;) {
      ZSTD_outBuffer output{piece.data(), piece.size(), 0};
      const std::size_t left =
          ZSTD_compressStream2(cctx_, &output, &input, last ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(left)) return make_error(std::string("zstd: ") + ZSTD_getErrorName(left));
      out.append(piece.data(), output.pos);
      // With ZSTD_e_end the return value is the number of bytes still to flush, so the frame is
      // complete only at 0.
      if (last ? left == 0 : input.pos == input.size) return {};
    }
  }

 private:
  ZSTD_CCtx* cctx_;
};

}  // namespace

// Any other name gives nullopt, which lets the caller reject it.
std::optional<Method> method_named(std::string_view name) {
  if (name == "store") return Method::store;
  if (name == "deflate") return Method::deflate;
  if (name == "bzip2") return Method::bzip2;
  if (name == "xz") return Method::xz;
  if (name == "zstd") return Method::zstd;
  return std::nullopt;
}

// Store and deflate need 2.0, bzip2 needs 4.6, and xz and zstd need 6.3. The final return covers
// values outside the enum.
std::uint16_t version_needed(Method method) {
  switch (method) {
    case Method::store:
    case Method::deflate:
      return 20;
    case Method::bzip2:
      return 46;
    case Method::xz:
    case Method::zstd:
      return 63;
  }
  return 63;
}

std::unique_ptr<Compressor> make_compressor(Method method) {
  switch (method) {
    case Method::store:
      return std::make_unique<Store>();
    case Method::deflate:
      return std::make_unique<Deflate>();
    case Method::bzip2:
      return std::make_unique<Bzip2>();
    case Method::xz:
      return std::make_unique<Xz>();
    case Method::zstd:
      return std::make_unique<Zstd>();
  }
  // A value outside the enum falls back to storing the bytes unchanged.
  return std::make_unique<Store>();
}

}  // namespace vandel::admin
