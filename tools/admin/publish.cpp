/*
 * Carries out the publishing commands. make_patch and make_client share a sequence: read the
 * optional secret key, load and check the manifest, list the trees, write the zip beside its
 * target and rename it into place, hash the result, record its size and SHA-256 in the manifest,
 * then save it and sign it when a key is given. Failures print through fail and return status 1;
 * warnings about left-out files and a stale signature come only after the manifest is saved.
 * keygen creates the key file and sign signs an existing manifest.
 */
#include "publish.hpp"

#include <algorithm>
#include <iostream>

#include "archive_writer.hpp"
#include "files.hpp"
#include "manifest_file.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/crypto/signature.hpp"
#include "platform/zip/entry_name.hpp"
#include "tree.hpp"

namespace vandel::admin {
namespace {

namespace fs = std::filesystem;

// The top folder of the client archive; the installer drops whatever it is called.
constexpr const char* kClientTopFolder = "Vandel/";

int fail(const std::string& message) {
  std::cerr << "vandel-admin: " << message << "\n";
  return 1;
}

// Without a key file the result is success with an empty optional, so unsigned runs go on; a key
// file that is given but cannot be read is an error.
Result<std::optional<std::string>> secret_key_of(const std::optional<fs::path>& key_file) {
  if (!key_file) return std::optional<std::string>{};
  auto key = read_secret_key(*key_file);
  if (!key) return std::move(key).take_error();
  return std::optional<std::string>(std::move(*key));
}

// A manifest changed without a key leaves an old signature behind that keyed patchers
// will refuse: say so rather than let the admin find out from the players.
void warn_if_signature_stale(const fs::path& server_dir, bool signed_now) {
  std::error_code error;
  // An error while checking for the signature is treated as no signature, and nothing is printed.
  if (!signed_now && fs::exists(server_dir / kSignatureName, error)) {
    std::cerr << "warning: " << utf8_of(server_dir / kSignatureName)
              << " no longer matches version.json; run vandel-admin sign\n";
  }
}

Status write_zip(const fs::path& path, const std::vector<std::pair<std::string, fs::path>>& files,
                 const std::vector<std::string>& folders, Method method) {
  // Folder entries are added before the files.
  auto writer = ZipWriter::create(path);
  if (!writer) return std::move(writer).take_error();
  for (const auto& folder : folders) {
    if (auto added = writer->add_directory(folder); !added) return added;
  }
  for (const auto& [name, source] : files) {
    if (auto added = writer->add_file(name, source, method); !added) return added;
  }
  return writer->finish();
}

// Writes the archive beside its final name and renames it there once it is complete.
Result<ArchiveDigest> write_archive(const fs::path& out,
                                    const std::vector<std::pair<std::string, fs::path>>& files,
                                    const std::vector<std::string>& folders, Method method) {
  std::error_code ignored;  // a folder that cannot be made shows as the file not created
  // The parent folder is made first, since the temporary is created in it.
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ignored);
  auto temporary = out;
  temporary += ".tmp";
  // The writer is closed by now: Windows neither renames nor removes an open file.
  Status status = write_zip(temporary, files, folders, method);
  if (status) {
    if (auto moved = replace_file(temporary, out); !moved) {
      status = make_error("cannot write " + utf8_of(out) + ": " + moved.error());
    }
  }
  if (!status) {
    // Whether the zip or the rename failed, the temporary is removed, so no partial archive stays
    // beside the target.
    fs::remove(temporary, ignored);
    return std::move(status).take_error();
  }
  // The renamed file is read back, so the size and hash describe exactly what is published.
  return digest_file(out);
}

ManifestJson digest_json(const ArchiveDigest& digest) {
  return ManifestJson{{"size", digest.size}, {"sha256", digest.sha256}};
}

}  // namespace

int keygen(const fs::path& secret_key_file) {
  const auto pair = crypto::generate_key_pair();
  if (auto written =
          create_secret_key_file(secret_key_file, crypto::base64_encode(pair.secret_key) + "\n");
      !written) {
    // An existing key file is refused here, so keygen never overwrites a key.
    return fail(written.error());
  }
  std::cerr << "secret key written to " << utf8_of(secret_key_file)
            << " (keep it off the server); build the patcher with "
               "-DVANDEL_MANIFEST_PUBLIC_KEY=<the key below>\n";
  // Only the public key goes to stdout, so a script can capture it; every message goes to stderr.
  std::cout << crypto::base64_encode(pair.public_key) << "\n";
  return 0;
}

int sign(const fs::path& server_dir, const fs::path& key_file) {
  auto key = read_secret_key(key_file);
  if (!key) return fail(key.error());
  if (auto signed_ok = sign_manifest(server_dir, *key); !signed_ok) return fail(signed_ok.error());
  // The public key is derived from the secret key and printed so the admin can compare it with the
  // key built into the patcher.
  std::cout << "signed " << utf8_of(server_dir / kManifestName) << " (public key "
            << crypto::base64_encode(crypto::public_key_of(*key)) << ")\n";
  return 0;
}

int make_patch(const PatchRequest& request) {
  auto key = secret_key_of(request.key_file);
  if (!key) return fail(key.error());
  auto manifest = load_manifest(request.server_dir);
  if (!manifest) return fail(manifest.error());

  // A patch is pending only above the players' level: an id at or below one already
  // published would never reach those who applied it.
  for (const auto& entry : (*manifest)["patches"]) {
    const auto id = entry["id"].get<std::uint32_t>();
    // With ids 3 and 5 published, --id 5 or 4 is refused and 6 is accepted.
    if (id >= request.id) {
      return fail("patch id " + std::to_string(request.id) + " must be above every id in " +
                  kManifestName + " (it has " + std::to_string(id) + ")");
    }
  }
  // Without --file the name is built from the id, e.g. patch-7.zip.
  const std::string file = request.file.value_or("patch-" + std::to_string(request.id) + ".zip");
  // Names with a separator, ".", "..", or any name that name_leaves_folder flags are refused, so
  // the archive lands directly in the server folder.
  if (file.empty() || file.find_first_of("/\\") != std::string::npos ||
      zip::name_leaves_folder(file) || file == "." || file == "..") {
    return fail("--file must be a plain file name: " + file);
  }
  const fs::path archive = request.server_dir / file;
  std::error_code error;
  // An error from exists counts as the archive not existing.
  if (fs::exists(archive, error)) {
    return fail(utf8_of(archive) + " exists already; a published patch is never rewritten");
  }

  auto old_tree = list_tree(request.old_dir);
  if (!old_tree) return fail(old_tree.error());
  auto new_tree = list_tree(request.new_dir);
  if (!new_tree) return fail(new_tree.error());
  auto diff = diff_trees(*old_tree, *new_tree);
  if (!diff) return fail(diff.error());
  if (diff->added_or_changed.empty()) return fail("no file was added or changed");

  std::vector<std::pair<std::string, fs::path>> files;
  // The sources come from the NEW tree, under the same relative names as in the diff.
  for (const auto& name : diff->added_or_changed) files.emplace_back(name, new_tree->files[name]);
  // Patch archives get no folder entries, only the added or changed files.
  auto digest = write_archive(archive, files, {}, request.method);
  if (!digest) return fail(digest.error());

  ManifestJson entry{{"id", request.id},
                     {"file", file},
                     {"description", request.description},
                     {"size", digest->size},
                     {"sha256", digest->sha256}};
  (*manifest)["patches"].push_back(std::move(entry));
  (*manifest)["latest"] = std::max((*manifest)["latest"].get<std::uint32_t>(), request.id);
  // key holds an optional; when it is empty the manifest is saved without a signature.
  if (auto saved = save_manifest(request.server_dir, *manifest, *key); !saved) {
    return fail(saved.error());
  }

  // Deleted files are only reported, since the patch holds no way to remove them.
  for (const auto& name : diff->deleted) {
    std::cerr << "warning: " << name
              << " is gone from NEW, but a patch cannot delete it; players keep it\n";
  }
  for (const auto& name : new_tree->others) {
    std::cerr << "warning: " << name << " is not a regular file; left out\n";
  }
  warn_if_signature_stale(request.server_dir, key->has_value());
  std::cout << "patch " << request.id << ": " << utf8_of(archive) << " (" << files.size()
            << " files, " << digest->size << " bytes, sha256 " << digest->sha256 << ")"
            << (key->has_value() ? ", manifest signed" : "") << "\n";
  return 0;
}

int make_client(const ClientRequest& request) {
  auto key = secret_key_of(request.key_file);
  if (!key) return fail(key.error());
  auto manifest = load_manifest(request.server_dir);
  if (!manifest) return fail(manifest.error());
  auto tree = list_tree(request.tree);
  if (!tree) return fail(tree.error());

  // Every entry is placed under the top folder, which gets its own entry first: "bin/game.exe"
  // becomes "Vandel/bin/game.exe".
  std::vector<std::string> folders{kClientTopFolder};
  for (const auto& folder : tree->folders) folders.push_back(kClientTopFolder + folder);
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& [name, path] : tree->files) files.emplace_back(kClientTopFolder + name, path);
  auto digest = write_archive(request.out, files, folders, request.method);
  if (!digest) return fail(digest.error());

  (*manifest)["client"] = digest_json(*digest);
  std::error_code ignored;
  // A --server folder may not exist yet; load_manifest gave an empty manifest for it, and saving
  // needs the folder, while a failure here shows up as a failed save.
  fs::create_directories(request.server_dir, ignored);
  if (auto saved = save_manifest(request.server_dir, *manifest, *key); !saved) {
    return fail(saved.error());
  }
  for (const auto& name : tree->others) {
    std::cerr << "warning: " << name << " is not a regular file; left out\n";
  }
  warn_if_signature_stale(request.server_dir, key->has_value());
  std::cout << "client: " << utf8_of(request.out) << " (" << files.size() << " files, "
            << digest->size << " bytes, sha256 " << digest->sha256 << ")"
            << (key->has_value() ? ", manifest signed" : "") << "\n";
  return 0;
}

}  // namespace vandel::admin
