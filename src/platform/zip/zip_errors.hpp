#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

// Every error text of the zip reader, in one place. The forms are fixed:
// "invalid Zip archive: " + reason, "unsupported Zip archive: " + reason,
// "i/o error: " + OS text, "Invalid checksum", or a decoder's own text.
namespace vandel::zip::errors {

inline constexpr std::string_view kInvalidPrefix = "invalid Zip archive: ";
inline constexpr std::string_view kUnsupportedPrefix = "unsupported Zip archive: ";
inline constexpr std::string_view kIoPrefix = "i/o error: ";

inline constexpr std::string_view kNoEndRecord = "Could not find EOCD";
inline constexpr std::string_view kPasswordRequired = "Password required to decrypt file";
inline constexpr std::string_view kMethodNotSupported = "Compression method not supported";
inline constexpr std::string_view kMultiDisk = "Support for multi-disk files is not implemented";

inline constexpr std::string_view kBadZip64Record = "Invalid ZIP64 end of central directory record";
inline constexpr std::string_view kCentralDirectoryOutside =
    "Central directory lies outside the file";
inline constexpr std::string_view kBadCentralHeader = "Invalid central directory file header";
inline constexpr std::string_view kMissingZip64Field = "ZIP64 extra field is missing a value";
inline constexpr std::string_view kBadLocalHeader = "Invalid local file header";
inline constexpr std::string_view kDataOutside = "Entry data lies outside the file";
inline constexpr std::string_view kTooLarge = "Entry data is larger than its declared size";
inline constexpr std::string_view kTooSmall = "Entry data is smaller than its declared size";
inline constexpr std::string_view kBadLzmaHeader = "Invalid LZMA header";
// Entries sharing bytes: a zip bomb's way to expand one stored stream many times.
inline constexpr std::string_view kOverlappingEntries = "Entries overlap each other";
inline constexpr std::string_view kEntryOverlapsDirectory = "Entry overlaps the central directory";

inline constexpr std::string_view kInvalidChecksum = "Invalid checksum";
inline constexpr std::string_view kShortFile = "unexpected end of file";
inline constexpr std::string_view kFileNotFound = "specified file not found in archive";

// Decoder texts of our own (the libraries' texts are used where they give one).
inline constexpr std::string_view kTruncatedStream = "unexpected end of compressed data";
inline constexpr std::string_view kCorruptStream = "corrupt compressed data";
inline constexpr std::string_view kDecoderSetup = "decompressor could not be set up";

inline constexpr std::string_view kDeflateBadBlockType = "invalid block type";
inline constexpr std::string_view kDeflateBadStoredLength = "invalid stored block lengths";
inline constexpr std::string_view kDeflateBadCodeLengths = "invalid code lengths set";
inline constexpr std::string_view kDeflateBadRepeat = "invalid bit length repeat";
inline constexpr std::string_view kDeflateBadLitLen = "invalid literal/lengths set";
inline constexpr std::string_view kDeflateBadDistances = "invalid distances set";
inline constexpr std::string_view kDeflateBadCode = "invalid literal/length or distance code";
inline constexpr std::string_view kDeflateTooFarBack = "invalid distance too far back";

inline Error invalid(std::string_view reason) {
  return make_error(std::string(kInvalidPrefix) + std::string(reason));
}
inline Error unsupported(std::string_view reason) {
  return make_error(std::string(kUnsupportedPrefix) + std::string(reason));
}
// `os_text` is already in the "<message> (os error N)" form.
inline Error io(std::string_view os_text) {
  return make_error(std::string(kIoPrefix) + std::string(os_text));
}
// True for an "i/o error: " text: the failure lies in reading the file the archive is
// in, not in the archive's own bytes.
inline bool is_io(std::string_view message) {
  return message.starts_with(kIoPrefix);
}
inline Error plain(std::string_view text) {
  return make_error(std::string(text));
}

}  // namespace vandel::zip::errors

namespace vandel::zip::errors {

// Texts for libraries that answer with codes only.
inline constexpr std::string_view kBzip2Data = "invalid bzip2 data";
inline constexpr std::string_view kBzip2Magic = "invalid bzip2 header";
inline constexpr std::string_view kLzmaData = "corrupt LZMA data";
inline constexpr std::string_view kLzmaFormat = "unrecognised XZ format";
inline constexpr std::string_view kLzmaOptions = "unsupported LZMA options";
inline constexpr std::string_view kLzmaMemory = "LZMA dictionary too large";
inline constexpr std::string_view kOutOfMemory = "out of memory";

}  // namespace vandel::zip::errors
