/*
 * Converts between raw bytes and padded standard base64 through libsodium. Decoding accepts only
 * whitespace besides the encoded text itself.
 */
#include "platform/crypto/base64.hpp"

#include <sodium.h>

namespace vandel::crypto {

namespace {
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
}

std::string base64_encode(std::string_view bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), kVariant);
  text.resize(text.size() - 1);  // the library counts its terminating NUL
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Every 4 characters yield at most 3 bytes, and whitespace only lengthens the text, so this
  // always has room; for example, "QUJD" gets 6 bytes and fills 3.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), " \t\r\n", &length, &end, kVariant) != 0) {
    return std::nullopt;
  }
  // libsodium stops at the first byte it cannot use without failing, so this catches trailing
  // garbage.
  if (end != text.data() + text.size()) return std::nullopt;  // stray bytes after the text
  bytes.resize(length);
  return bytes;
}

}  // namespace vandel::crypto
