/*
 * Checks SHA-256 against known digests, including when the input arrives in pieces. Also checks
 * Base64 round trips and the rejection of malformed text, and that a signature verifies only for
 * the exact message under the key that made it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/base64.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/crypto/signature.hpp"

namespace vandel::crypto {
namespace {

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 pieces;
  pieces.update("a");
  pieces.update("");
  pieces.update("bc");
  EXPECT_EQ(pieces.hex_digest(), sha256_hex("abc"));

  // Longer than any internal block, fed in uneven pieces.
  const std::string million(1'000'000, 'a');
  const std::string expected = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
  EXPECT_EQ(sha256_hex(million), expected);
  Sha256 uneven;
  // Piece sizes grow 1, 4, 13, 40, 121, …, and substr clips the last piece at the end of the
  // input.
  for (std::size_t at = 0, step = 1; at < million.size(); at += step, step = step * 3 + 1) {
    uneven.update(std::string_view(million).substr(at, step));
  }
  EXPECT_EQ(uneven.hex_digest(), expected);
}

TEST(Base64, RoundTripAndStrictness) {
  const std::string bytes("\x00\xFF\x10 key", 7);
  EXPECT_EQ(base64_encode(bytes), "AP8QIGtleQ==");
  EXPECT_EQ(base64_decode("AP8QIGtleQ=="), bytes);
  EXPECT_EQ(base64_decode("AP8QIGtl\r\neQ==\n"), bytes);  // line ends are tolerated
  // Rejected: missing padding, short padding, a character outside the alphabet, text after the
  // padding, the URL-safe '_', and excess padding.
  for (const char* bad : {"AP8QIGtleQ", "AP8QIGtleQ=", "AP8Q!GtleQ==", "AP8QIGtleQ==x",
                          "AP8_IGtleQ==", "AP8QIGtleQ===="}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

TEST(Signature, VerifiesOnlyTheSignedBytesUnderTheRightKey) {
  const auto pair = generate_key_pair();
  const auto other = generate_key_pair();
  EXPECT_EQ(public_key_of(pair.secret_key), pair.public_key);
  const std::string message = R"({"latest":1,"patches":[]})";
  const auto signature = sign_message(message, pair.secret_key);
  ASSERT_EQ(signature.size(), kSignatureBytes);

  EXPECT_TRUE(verify_signature(message, signature, pair.public_key));
  EXPECT_FALSE(verify_signature(message + " ", signature, pair.public_key));
  EXPECT_FALSE(verify_signature(message, signature, other.public_key));
  auto flipped = signature;
  // Flipping one bit of the signature must make it fail.
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  EXPECT_FALSE(verify_signature(message, flipped, pair.public_key));
  // A signature one byte short is refused, and so is an empty public key on the next line.
  EXPECT_FALSE(verify_signature(message, signature.substr(1), pair.public_key));
  EXPECT_FALSE(verify_signature(message, signature, ""));
  // A secret key of the wrong length gives an empty signature.
  EXPECT_EQ(sign_message(message, "short"), "");
}

}  // namespace
}  // namespace vandel::crypto
