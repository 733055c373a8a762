/*
 * Checks a published patch set the way the patcher reads it and prints one line per subject.
 * PatchSet hides whether the source is a folder or a served URL, and fetch reports a file as
 * absent, present or failed. verify fetches version.json first and checks its signature when a key
 * is given. It then parses the manifest and checks each listed patch for size, sha256 and a full
 * read of every zip entry. If a client archive is requested, verify_client digests it and compares
 * it with the manifest's "client" entry. The exit code is 0 only when every printed line is ok.
 */
#include "verify.hpp"

#include <array>
#include <iostream>
#include <vector>

#include "files.hpp"
#include "install/client_extraction.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/crypto/signature.hpp"
#include "platform/http/http_client.hpp"
#include "platform/zip/archive.hpp"
#include "platform/zip/entry_name.hpp"
#include "updates/manifest_reader.hpp"

namespace vandel::admin {
namespace {

namespace fs = std::filesystem;

// The check is case-sensitive; any other text is taken as a folder path.
bool is_url(const std::string& text) {
  return text.starts_with("https://") || text.starts_with("http://");
}

// Read here rather than by the HTTP layer, so the file's name is taken as UTF-8 on every
// system and a file that cannot be read says so.
Result<http::Client> http_client(const VerifyRequest& request) {
  http::ClientOptions options;
  // An empty ca_file leaves the client with its default trust only.
  if (!request.ca_file.empty()) {
    auto pem = read_whole_file(path_from_utf8(request.ca_file));
    if (!pem) return std::move(pem).take_error();
    options.extra_ca_pem = std::move(*pem);
  }
  return http::Client::make(options);
}

// A patch set's files, from a folder or from the server, by their names in the manifest.
class PatchSet {
 public:
  static Result<PatchSet> open(const VerifyRequest& request) {
    // For a folder there is no client, and where_ holds the folder path as given.
    if (!is_url(request.source)) return PatchSet(request.source, std::nullopt);
    auto client = http_client(request);
    if (!client) return std::move(client).take_error();
    // The same plain join the patcher makes, with one slash.
    std::string base = request.source;
    while (base.ends_with('/')) base.pop_back();
    return PatchSet(std::move(base), std::move(*client));
  }

  // The file's bytes; nullopt when it is not there.
  Result<std::optional<std::string>> fetch(const std::string& name) const {
    using Found = std::optional<std::string>;
    if (!client_) {
      // A manifest name that escapes the folder is an error here rather than a read outside the
      // folder.
      if (zip::name_leaves_folder(name)) return make_error("name leaves the folder");
      const fs::path path = path_from_utf8(where_) / path_from_utf8(name);
      std::error_code error;
      // A missing path, a folder, or a path whose status cannot be read all count as absent rather
      // than as errors.
      if (!fs::is_regular_file(path, error)) return Found{};
      auto bytes = read_whole_file(path);
      if (!bytes) return std::move(bytes).take_error();
      return Found(std::move(*bytes));
    }
    auto response = client_->get({where_ + "/" + name});
    if (!response) return std::move(response).take_error();
    // Only 404 and 410 mean absent; any other status outside 200–299 is an error.
    if (response->head.status == 404 || response->head.status == 410) return Found{};
    if (response->head.status / 100 != 2) {
      return make_error("HTTP " + std::to_string(response->head.status));
    }
    return Found(std::move(response->body));
  }

 private:
  PatchSet(std::string where, std::optional<http::Client> client)
      : where_(std::move(where)), client_(std::move(client)) {}
  std::string where_;
  std::optional<http::Client> client_;
};

std::string in_quotes(const std::string& name) {
  return "'" + name + "'";
}

// Reads an entry's whole content, so its decoder and CRC-32 check run as the patcher's.
Status read_through(const zip::Entry& entry) {
  auto reader = entry.reader();
  std::array<char, 1 << 16> buffer;
  for (;;) {
    auto got = reader.read(buffer);
    if (!got) return std::move(got).take_error();
    // A read of 0 bytes is the end of the entry; any decoding or CRC error is returned before
    // that.
    if (*got == 0) return {};
  }
}

// Every problem the patcher would meet in an archive. `relative` maps an entry's name to
// the path it is written at (the whole name for patches, the name below the top folder for
// the client).
void check_entries(const zip::Archive& archive, std::string_view (*relative)(std::string_view),
                   std::vector<std::string>& problems) {
  // Checking continues past each problem, so one line reports everything wrong in the archive.
  for (std::size_t i = 0; i < archive.size(); ++i) {
    auto entry = archive.entry(i);
    if (!entry) {
      // An entry that cannot be opened has no name to show, so its index is used.
      problems.push_back("entry " + std::to_string(i) + ": " + entry.error());
      continue;
    }
    const auto path = relative(entry->name);
    if (zip::name_leaves_folder(path)) {
      problems.push_back("entry " + in_quotes(entry->name) +
                         " leaves the client folder; the patcher skips it");
      continue;
    }
    // Folder entries have no content to read, but their names were still checked above.
    if (entry->is_directory) continue;
    if (auto read = read_through(*entry); !read) {
      problems.push_back("entry " + in_quotes(entry->name) + ": " + read.error());
    }
  }
}

std::string_view whole_name(std::string_view name) {
  return name;
}

// For example, problems {"a", "b"} print as "subject: FAIL: a; b"; no problems print as "subject:
// ok (fine)".
void print_line(const std::string& subject, const std::vector<std::string>& problems,
                const std::string& fine) {
  if (problems.empty()) {
    std::cout << subject << ": ok (" << fine << ")\n";
    return;
  }
  std::cout << subject << ": FAIL:";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    std::cout << (i ? "; " : " ") << problems[i];
  }
  std::cout << "\n";
}

std::vector<std::string> check_digest(std::uint64_t size, const std::string& sha256,
                                      const std::optional<std::uint64_t>& want_size,
                                      const std::optional<std::string>& want_sha256) {
  std::vector<std::string> problems;
  // A value the manifest leaves out is not checked. The sha256 values are compared as exact
  // strings.
  if (want_size && *want_size != size) {
    problems.push_back("size is " + std::to_string(size) + ", manifest says " +
                       std::to_string(*want_size));
  }
  if (want_sha256 && *want_sha256 != sha256) problems.push_back("sha256 differs from the manifest");
  return problems;
}

// The client archive, as big as it may be, streamed: length and digest; for a file also
// every entry as the installer would read it.
bool verify_client(const VerifyRequest& request, const std::optional<ArchiveDigest>& announced) {
  // The caller calls this only when request.client is set.
  const std::string& where = *request.client;
  std::vector<std::string> problems;
  // Without an announced digest the archive is still measured and, for a file, read through, but
  // the result is a FAIL.
  if (!announced) problems.push_back("version.json has no \"client\" to check it against");
  std::uint64_t size = 0;
  std::string sha256;
  if (is_url(where)) {
    auto client = http_client(request);
    // The comma operator prints the line and then returns false.
    if (!client) return print_line("client", {client.error()}, ""), false;
    crypto::Sha256 hasher;
    // The first lambda accepts the body only for a 2xx status; the second hashes and counts each
    // piece as it arrives, so the archive is never held in memory.
    auto head = client->stream(
        {where}, [](const http::ResponseHead& head) { return head.status / 100 == 2; },
        [&](std::string_view piece) {
          hasher.update(piece);
          size += piece.size();
          return true;
        });
    if (!head) return print_line("client", {head.error()}, ""), false;
    if (head->status / 100 != 2) {
      return print_line("client", {"HTTP " + std::to_string(head->status)}, ""), false;
    }
    sha256 = hasher.hex_digest();
  } else {
    const fs::path path = path_from_utf8(where);
    auto digest = digest_file(path);
    if (!digest) return print_line("client", {digest.error()}, ""), false;
    size = digest->size;
    sha256 = digest->sha256;
    auto archive = zip::Archive::open_path(path);
    if (!archive) {
      problems.push_back("archive: " + archive.error());
    } else {
      check_entries(*archive, path_below_top_folder, problems);
    }
  }
  if (announced) {
    auto mismatch = check_digest(size, sha256, announced->size, announced->sha256);
    problems.insert(problems.end(), mismatch.begin(), mismatch.end());
  }
  print_line("client", problems, std::to_string(size) + " bytes");
  return problems.empty();
}

}  // namespace

int verify(const VerifyRequest& request) {
  auto set = PatchSet::open(request);
  // A source that cannot be opened, or a missing or unreadable version.json, stops everything with
  // exit code 1.
  if (!set) {
    std::cout << "manifest: FAIL: " << set.error() << "\n";
    return 1;
  }
  auto body = set->fetch("version.json");
  if (!body || !*body) {
    std::cout << "manifest: FAIL: " << (body ? "version.json is missing" : body.error()) << "\n";
    return 1;
  }
  const std::string& text = **body;

  bool all_ok = true;
  std::vector<std::string> manifest_problems;
  std::string signature_state = "signature not checked (no --public-key)";
  const bool keyed = !request.public_key.empty();
  if (keyed) {
    const auto key = crypto::base64_decode(request.public_key);
    auto signature = set->fetch("version.json.sig");
    // The key must decode and have exactly kPublicKeyBytes bytes.
    if (!key || key->size() != crypto::kPublicKeyBytes) {
      manifest_problems.push_back("--public-key is not a base64 Ed25519 public key");
    } else if (!signature) {
      manifest_problems.push_back("version.json.sig: " + signature.error());
    } else if (!*signature) {
      manifest_problems.push_back("version.json.sig is missing");
    } else {
      const auto raw = crypto::base64_decode(**signature);
      // The .sig file holds base64, and it is verified against the exact bytes of version.json as
      // fetched.
      if (!raw || !crypto::verify_signature(text, *raw, *key)) {
        manifest_problems.push_back("signature does not match (Assinatura do manifesto inválida)");
      }
    }
    // This text is printed only when manifest_problems stays empty, which means every check above
    // passed.
    signature_state = "signature valid";
  }
  auto manifest = read_manifest(text);
  if (!manifest)
    manifest_problems.push_back("the patcher cannot read it (" + manifest.error() + ")");
  // Signature problems fail the manifest line but still let the patches be checked; a manifest
  // that cannot be parsed has no patches to walk, so it ends the run.
  if (!manifest_problems.empty()) {
    print_line("manifest", manifest_problems, "");
    if (!manifest) return 1;
    all_ok = false;
  } else {
    print_line("manifest", {},
               std::to_string(manifest->patches.size()) + " patches, latest " +
                   std::to_string(manifest->latest) + ", " + signature_state);
  }

  for (const auto& patch : manifest->patches) {
    std::vector<std::string> problems;
    std::string fine;
    auto archive_bytes = set->fetch(patch.file);
    if (!archive_bytes) {
      problems.push_back(archive_bytes.error());
    } else if (!*archive_bytes) {
      problems.push_back("file is missing");
    } else {
      const std::string& bytes = **archive_bytes;
      // The digest is taken over the whole fetched archive held in memory.
      problems = check_digest(bytes.size(), crypto::sha256_hex(bytes), patch.size, patch.sha256);
      // Unsigned sets may go without digests; a signed one is only as strong as they are.
      if (!patch.sha256 && keyed)
        problems.push_back("no sha256, so the signature does not cover it");
      auto archive = zip::Archive::open_memory(bytes);
      if (!archive) {
        problems.push_back("archive: " + archive.error());
      } else {
        check_entries(*archive, whole_name, problems);
        fine = std::to_string(archive->size()) + " entries, " + std::to_string(bytes.size()) +
               " bytes" + (patch.sha256 ? "" : ", no sha256");
      }
    }
    print_line("patch " + std::to_string(patch.id) + " " + patch.file, problems, fine);
    // Each patch is checked even after an earlier one failed.
    all_ok = all_ok && problems.empty();
  }

  // verify_client is called before `&& all_ok`, so the client is checked even when something else
  // has already failed.
  if (request.client) all_ok = verify_client(request, manifest->client) && all_ok;
  return all_ok ? 0 : 1;
}

}  // namespace vandel::admin
