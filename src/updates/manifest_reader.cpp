/*
 * Reads a manifest body strictly with nlohmann's SAX parser, which drives ManifestSax. Its where_
 * state says which event may come next, and any other event returns false and stops the parse.
 * Per-object bitmasks reject repeated keys and, when an object ends, check that its required keys
 * were seen. A value under an unknown key is swallowed through skip_next_ and skip_depth_.
 * read_manifest rejects a BOM, parses in strict mode and turns any failure into http::body_error.
 */
#include "updates/manifest_reader.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "platform/crypto/sha256.hpp"
#include "platform/http/http_errors.hpp"

namespace vandel {
namespace {

using json = nlohmann::json;

// Walks the SAX events with a small state machine; any event out of place stops the parse.
class ManifestSax final : public nlohmann::json_sax<json> {
 public:
  // The value is only meaningful once complete() holds, and read_manifest moves it out.
  VersionInfo& result() { return info_; }
  // kDone is set only when the root object closes with "latest" and "patches" seen.
  bool complete() const { return where_ == Where::kDone; }

  // Nulls, booleans, floats and binary values are never wanted, so they pass only inside an
  // ignored value.
  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t value) override {
    if (skipping()) return scalar();
    // Negative numbers arrive here as signed integers. They fail unless the value is being
    // skipped, because the skip test comes first.
    if (value < 0) return false;
    return unsigned_value(static_cast<std::uint64_t>(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (skipping()) return scalar();
    return unsigned_value(value);
  }
  // An integer written with a fraction or an exponent, such as 1.0 or 1e3, arrives as a float and
  // fails.
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (skipping()) return scalar();
    switch (where_) {
      case Where::kFile:
        entry_.file = std::move(value);
        break;
      case Where::kDescription:
        entry_.description = std::move(value);
        break;
      case Where::kSha256:
        // A malformed hash fails the whole manifest. The value is not dropped in silence.
        if (!crypto::is_sha256_hex(value)) return false;
        entry_.sha256 = std::move(value);
        break;
      case Where::kClientSha256:
        if (!crypto::is_sha256_hex(value)) return false;
        client_.sha256 = std::move(value);
        // This case returns at once, because the shared tail below moves back to an entry key and
        // not to a client key.
        where_ = Where::kClientKey;
        return true;
      // A string where a number is expected, or outside any known key, fails.
      default:
        return false;
    }
    where_ = Where::kEntryKey;
    return true;
  }
  bool binary(binary_t&) override { return scalar(); }

  // Containers inside an ignored value are handled by open() before any state check. A new entry
  // clears entry_ and its seen bits, so each entry is checked on its own. Example:
  // {"latest":3,"patches":[]} goes kRoot, kRootKey, kLatest, kRootKey, kPatches, kEntryOrEnd,
  // kRootKey, then kDone.
  bool start_object(std::size_t) override {
    if (open()) return true;
    if (where_ == Where::kRoot) {
      where_ = Where::kRootKey;
      return true;
    }
    if (where_ == Where::kEntryOrEnd) {
      entry_ = PatchEntry{};
      entry_seen_ = 0;
      where_ = Where::kEntryKey;
      return true;
    }
    if (where_ == Where::kClient) {
      where_ = Where::kClientKey;
      return true;
    }
    return false;
  }
  bool end_object() override {
    if (close()) return true;
    if (where_ == Where::kRootKey && (root_seen_ & kRequiredRoot) == kRequiredRoot) {
      where_ = Where::kDone;
      return true;
    }
    // An entry needs id, file and description (bits 1|2|4 = 7). Its size and sha256 (bits 8 and
    // 16) may be absent.
    if (where_ == Where::kEntryKey && (entry_seen_ & kRequiredEntry) == kRequiredEntry) {
      info_.patches.push_back(std::move(entry_));
      where_ = Where::kEntryOrEnd;
      return true;
    }
    // The client object must have both size and sha256. A partial client object fails.
    if (where_ == Where::kClientKey && client_seen_ == kAllClient) {
      info_.client = std::move(client_);
      where_ = Where::kRootKey;
      return true;
    }
    return false;
  }
  bool start_array(std::size_t) override {
    if (open()) return true;
    // Only the value of "patches" may be an array.
    if (where_ != Where::kPatches) return false;
    where_ = Where::kEntryOrEnd;
    return true;
  }
  bool end_array() override {
    if (close()) return true;
    // An array may end only between entries. An array closing anywhere else fails.
    if (where_ != Where::kEntryOrEnd) return false;
    where_ = Where::kRootKey;
    return true;
  }
  bool key(string_t& name) override {
    // Keys inside an ignored value are not examined.
    if (skip_depth_ > 0) return true;
    if (where_ == Where::kRootKey) {
      if (name == "latest") return take(root_seen_, 1, Where::kLatest);
      if (name == "patches") return take(root_seen_, 2, Where::kPatches);
      if (name == "client") return take(root_seen_, 4, Where::kClient);
    } else if (where_ == Where::kEntryKey) {
      if (name == "id") return take(entry_seen_, 1, Where::kId);
      if (name == "file") return take(entry_seen_, 2, Where::kFile);
      if (name == "description") return take(entry_seen_, 4, Where::kDescription);
      if (name == "size") return take(entry_seen_, 8, Where::kSize);
      if (name == "sha256") return take(entry_seen_, 16, Where::kSha256);
    } else if (where_ == Where::kClientKey) {
      if (name == "size") return take(client_seen_, 1, Where::kClientSize);
      if (name == "sha256") return take(client_seen_, 2, Where::kClientSha256);
    } else {
      return false;
    }
    // An unknown key in a known object skips the next value, however deeply it nests.
    skip_next_ = true;  // an unknown key: its value is ignored, whatever it is
    return true;
  }
  // Returning false makes sax_parse return false instead of throwing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // kRoot comes before the document. The *Key states expect a key or the end of their object.
  // kLatest through kClientSha256 expect the value of that key. kEntryOrEnd expects an entry
  // object or the end of the patches array.
  enum class Where {
    kRoot,
    kRootKey,
    kLatest,
    kPatches,
    kEntryOrEnd,
    kEntryKey,
    kId,
    kFile,
    kDescription,
    kSize,
    kSha256,
    kClient,
    kClientKey,
    kClientSize,
    kClientSha256,
    kDone
  };
  // Bits of the keys seen; the integrity keys and `client` are optional.
  static constexpr unsigned kRequiredRoot = 3;
  // latest|patches = 1|2 = 3 at the root, and id|file|description = 7 for an entry.
  static constexpr unsigned kRequiredEntry = 7;
  static constexpr unsigned kAllClient = 3;

  // skip_next_ marks the next value as ignored, and skip_depth_ counts the containers still open
  // inside an ignored value.
  bool skipping() const { return skip_next_ || skip_depth_ > 0; }

  // A scalar that is not a wanted value: fine only inside an ignored value.
  bool scalar() {
    if (skip_depth_ > 0) return true;
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    return false;
  }
  // Example: "x":{"a":[1]}. The key x sets skip_next_, the object makes depth 1, the array makes
  // depth 2, and the two closes bring it back to 0. where_ stays at kRootKey throughout.
  bool open() {
    if (skip_depth_ > 0 || skip_next_) {
      skip_next_ = false;
      ++skip_depth_;
      return true;
    }
    return false;
  }
  bool close() {
    if (skip_depth_ == 0) return false;
    --skip_depth_;
    return true;
  }

  // A repeated known key fails the whole parse, so a later value cannot quietly replace an earlier
  // one.
  bool take(unsigned& seen, unsigned bit, Where next) {
    if (seen & bit) return false;  // a repeated key
    seen |= bit;
    where_ = next;
    return true;
  }

  // Example: 4294967296 is accepted as a size but fails as an id or as latest. A number in any
  // other state fails.
  bool unsigned_value(std::uint64_t value) {
    // Archive lengths take the whole unsigned 64-bit range; ids and `latest` 32 bits.
    if (where_ == Where::kSize) {
      entry_.size = value;
      where_ = Where::kEntryKey;
      return true;
    }
    if (where_ == Where::kClientSize) {
      client_.size = value;
      where_ = Where::kClientKey;
      return true;
    }
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
    if (where_ == Where::kLatest) {
      info_.latest = static_cast<std::uint32_t>(value);
      where_ = Where::kRootKey;
      return true;
    }
    if (where_ == Where::kId) {
      entry_.id = static_cast<std::uint32_t>(value);
      where_ = Where::kEntryKey;
      return true;
    }
    return false;
  }

  Where where_ = Where::kRoot;
  bool skip_next_ = false;
  int skip_depth_ = 0;
  unsigned root_seen_ = 0;
  unsigned entry_seen_ = 0;
  unsigned client_seen_ = 0;
  // Built up between the start and end of an entry object, then moved into info_.patches.
  PatchEntry entry_;
  // Filled while in the client object and moved into info_.client only once both keys were seen.
  ArchiveDigest client_;
  VersionInfo info_;
};

}  // namespace

Result<VersionInfo> read_manifest(std::string_view body) {
  // An invalid manifest is, to the caller, a body that could not be decoded.
  const auto invalid = [] { return http::body_error(); };
  // The JSON library would skip a byte order mark; the format has none.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return invalid();
  ManifestSax sax;
  bool ok = false;
  try {
    // The final true asks for strict parsing, so anything after the root value fails.
    ok = json::sax_parse(body.begin(), body.end(), &sax, json::input_format_t::json, true);
  } catch (...) {
    // Any exception from the parser or the allocator counts as an invalid manifest.
    ok = false;
  }
  // Both checks are kept: ok covers the parse and the event checks, and complete() requires the
  // root object to have closed in kDone.
  if (!ok || !sax.complete()) return invalid();
  return std::move(sax.result());
}

}  // namespace vandel
