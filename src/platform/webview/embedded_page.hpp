#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vandel::webview {

// One page file compiled into the executable, Brotli-compressed.
struct EmbeddedFile {
  std::string_view path;  // served path, starting with "/"
  std::string_view content_type;
  const std::uint8_t* data;
  std::size_t size;
};

// A square RGBA picture (for the window icon); empty when the build had none.
struct EmbeddedIcon {
  const std::uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
};

struct EmbeddedPage {
  std::span<const EmbeddedFile> files;
  EmbeddedIcon icon;
};

// Defined by the source that the page embedder writes at build time.
const EmbeddedPage& embedded_page();

}  // namespace vandel::webview
