/*
 * Checks how embedded page files are found and served. PageSet compresses each body with
 * brotli_compress and lists it as an EmbeddedFile with its content type. find_page_file maps a
 * request path to one of those entries, and file_contents gives back the decompressed bytes. The
 * Brotli codec's round trips and error cases, and content_type_for's extension table, are tested
 * on their own.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/webview/asset_lookup.hpp"
#include "platform/webview/brotli_codec.hpp"
#include "platform/webview/content_type.hpp"

namespace vandel::webview {
namespace {

// Views the string's bytes without copying, so the string must outlive the span.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A page set built the way the embedder builds it: each file compressed.
class PageSet {
 public:
  // The entries are made in a second pass, after both vectors stop growing. A reallocation moves
  // the strings and, for short ones held inline, their bytes too.
  explicit PageSet(std::vector<std::pair<std::string, std::string>> files) {
    for (auto& [path, body] : files) {
      paths_.push_back(path);
      packed_.push_back(brotli_compress(bytes_of(body)).value());
    }
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      files_.push_back({paths_[i], content_type_for(paths_[i]),
                        reinterpret_cast<const std::uint8_t*>(packed_[i].data()),
                        packed_[i].size()});
    }
  }
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::vector<std::string> paths_;
  // The compressed bodies, at the same index as paths_; files_ points into both.
  std::vector<std::string> packed_;
  std::vector<EmbeddedFile> files_;
};

TEST(PageFilesTest, RequestsResolveToFileOrPageDocument) {
  const PageSet page({{"/index.html", "<p>root</p>"},
                      {"/assets/index-a1b2.js", "js"},
                      {"/assets/index-c3d4.css", "css"},
                      {"/patcher_bg.png", "png"},
                      {"/patcher_rk4.gif", "gif"},
                      {"/about.html", "about"},
                      {"/docs/index.html", "docs"}});
  // A request without an extension tries .html and then /index.html beneath it, and a query is
  // dropped. Anything not found, such as the wrong-case path or a folder with no index, is
  // answered with the root document.
  const std::array<std::pair<const char*, const char*>, 13> cases{{
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/patcher_rk4.gif", "/patcher_rk4.gif"},
      {"/assets/index-a1b2.js", "/assets/index-a1b2.js"},
      {"/assets/index-a1b2.js?v=3", "/assets/index-a1b2.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/missing.png", "/index.html"},
      {"/assets/", "/index.html"},
      {"/PATCHER_BG.PNG", "/index.html"},  // paths are case-sensitive
      {"/../index.html", "/index.html"},
  }};
  for (const auto& [request, served] : cases) {
    const auto* file = find_page_file(page.files(), request);
    ASSERT_NE(file, nullptr) << request;
    EXPECT_EQ(file->path, served) << request;
  }
}

TEST(PageFilesTest, ServedBytesAreTheOriginalOnes) {
  std::string binary;
  // 70000 bytes of values 0 to 250, more than 64 KiB of data that is not plain text.
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) % 251));
  const PageSet page({{"/index.html", "<p>olá</p>"}, {"/patcher_bg.png", binary}});
  // The unknown path is answered with the document, and its non-ASCII text comes back byte for
  // byte.
  EXPECT_EQ(file_contents(*find_page_file(page.files(), "/nothing")).value(), "<p>olá</p>");
  EXPECT_EQ(file_contents(*find_page_file(page.files(), "/patcher_bg.png")).value(), binary);
}

TEST(PageFilesTest, SetWithoutDocumentHasNoFallback) {
  const PageSet page({{"/app.js", "js"}, {"/app.css", "css"}});
  // Without /index.html there is nothing to fall back to, so an unmatched request gets nullptr.
  EXPECT_EQ(find_page_file(page.files(), "/"), nullptr);
  EXPECT_NE(find_page_file(page.files(), "/app.js"), nullptr);
}

TEST(BrotliTest, RoundTripsEmptyAndLargeInput) {
  // The inputs are empty, 1 MiB of one letter, and three bytes beginning with a NUL, which the
  // length-taking constructor keeps.
  for (const std::string& input :
       {std::string(), std::string(1 << 20, 'x'), std::string("\0\1\2", 3)}) {
    auto packed = brotli_compress(bytes_of(input));
    ASSERT_TRUE(packed);
    auto unpacked = brotli_decompress(bytes_of(*packed));
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(*unpacked, input);
  }
}

TEST(BrotliTest, TruncatedCorruptAndTrailingStreamsAreErrors) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::to_string(i * 31);
  const std::string packed = brotli_compress(bytes_of(text)).value();

  EXPECT_FALSE(brotli_decompress(bytes_of(packed.substr(0, packed.size() / 2))));
  std::string corrupt = packed;
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x5a);
  auto bad = brotli_decompress(bytes_of(corrupt));
  // Corrupt input may still decode, so only a result that differs from the original is accepted.
  if (bad) {
    EXPECT_NE(*bad, text);  // a flipped bit must never pass as the original
  }
  // Bytes after a complete stream make it an error rather than being ignored.
  EXPECT_FALSE(brotli_decompress(bytes_of(packed + "junk")));
}

TEST(ContentTypeTest, ByExtension) {
  // Extensions match regardless of case. A name with no extension, or with a dot only in a folder
  // name, gets application/octet-stream.
  const std::array<std::pair<const char*, const char*>, 8> cases{{
      {"/index.html", "text/html"},
      {"/assets/index-x.js", "text/javascript"},
      {"/assets/index-x.CSS", "text/css"},
      {"/patcher_bg.png", "image/png"},
      {"/patcher_rk4.gif", "image/gif"},
      {"/icon.svg", "image/svg+xml"},
      {"/README", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  }};
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace vandel::webview
