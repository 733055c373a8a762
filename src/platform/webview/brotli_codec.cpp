/*
 * Wraps the Brotli library's one-shot encoder and streaming decoder, turning byte spans into
 * strings and library failures into error results.
 */
#include "platform/webview/brotli_codec.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <memory>

namespace vandel::webview {

Result<std::string> brotli_compress(std::span<const std::uint8_t> bytes) {
  // The encoder's worst-case output size for this input; the library returns 0 when that size
  // would overflow, which is reported as too large.
  const std::size_t bound = BrotliEncoderMaxCompressedSize(bytes.size());
  if (bound == 0) return make_error("brotli: input too large");
  std::string out(bound, '\0');
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), bytes.data(), &out_size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return make_error("brotli: compression failed");
  }
  // Shrinks the worst-case buffer to the bytes actually written, which the encoder stored back
  // into out_size.
  out.resize(out_size);
  return out;
}

Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return make_error("brotli: out of memory");

  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  std::uint8_t buffer[16384];
  // All input is supplied up front, so the loop repeats only while the decoder has filled the 16
  // KiB buffer; produced bytes are appended each round before the status is read.
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    const auto status = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    switch (status) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return make_error("brotli: trailing bytes after the stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // With no more input to give, needing more means the stream ended early; an empty span
        // ends here too.
        return make_error("brotli: truncated stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return make_error(std::string("brotli: ") +
                          BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

}  // namespace vandel::webview
