// vandel-embed-page: run at build time. Writes a C++ source that holds every file of
// the page's output folder, Brotli-compressed, with its served path and content type,
// and the window icon's 16-colour 32x32 picture as RGBA pixels.
//
//   vandel-embed-page OUT_CPP PAGE_DIR [ICON_ICO]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/webview/brotli_codec.hpp"
#include "platform/webview/content_type.hpp"
#include "platform/webview/ico_reader.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A string literal that holds any bytes: everything unusual as a 3-digit octal escape.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ';' ||
        c == ' ' || c == '=') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

void write_array(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

int fail(const std::string& message) {
  std::cerr << "vandel-embed-page: " << message << "\n";
  return 1;
}

// Every regular file under the folder, in a stable order.
vandel::Result<std::vector<fs::path>> list_page_files(const fs::path& page_dir) {
  std::error_code ec;
  if (!fs::is_directory(page_dir, ec))
    return vandel::make_error("not a folder: " + page_dir.string());
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(page_dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) return vandel::make_error("cannot list " + page_dir.string() + ": " + ec.message());
  std::sort(files.begin(), files.end());
  return files;
}

// One compressed array per file, then the table kFiles that names them.
vandel::Status write_files(std::ostream& src, const std::vector<fs::path>& files,
                           const fs::path& page_dir) {
  std::ostringstream table;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string raw = read_bytes(files[i]);
    auto packed = vandel::webview::brotli_compress(
        {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
    if (!packed) return vandel::make_error(files[i].string() + ": " + packed.error());
    const std::string path = "/" + fs::relative(files[i], page_dir).generic_string();
    const std::string name = "kFile" + std::to_string(i);
    write_array(src, name, *packed);
    table << "    {" << literal(path) << ", "
          << literal(std::string(vandel::webview::content_type_for(path))) << ", " << name
          << ", sizeof " << name << "},\n";
  }
  if (files.empty()) {
    src << "constexpr std::span<const EmbeddedFile> kFiles;\n";
  } else {
    src << "\nconstexpr EmbeddedFile kFiles[] = {\n" << table.str() << "};\n";
  }
  return {};
}

// Writes the icon's 16-colour 32x32 picture as kIcon; answers the EmbeddedIcon initialiser.
// The page still works without a window icon, so a bad icon is only a warning.
std::string write_icon(std::ostream& src, const fs::path& ico_path) {
  const std::string ico = read_bytes(ico_path);
  auto image = vandel::webview::read_ico_image(
      {reinterpret_cast<const std::uint8_t*>(ico.data()), ico.size()}, 32, 32, 4);
  if (!image) {
    std::cerr << "vandel-embed-page: warning: no window icon from " << ico_path.string() << ": "
              << image.error() << "\n";
    return "{}";
  }
  write_array(src, "kIcon", std::string(image->rgba.begin(), image->rgba.end()));
  return "{kIcon, 32, 32}";
}

// Write beside and rename, so an interrupted build never leaves half a source.
vandel::Status write_replacing(const fs::path& out_path, const std::string& text) {
  const fs::path temp = out_path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return vandel::make_error("cannot write " + temp.string());
  }
  std::error_code ec;
  fs::rename(temp, out_path, ec);
  if (ec) return vandel::make_error("cannot write " + out_path.string() + ": " + ec.message());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return fail("usage: vandel-embed-page OUT_CPP PAGE_DIR [ICON_ICO]");
  const fs::path page_dir = argv[2];
  auto files = list_page_files(page_dir);
  if (!files) return fail(files.error());

  std::ostringstream src;
  src << "// Written by vandel-embed-page at build time; do not edit.\n"
      << "#include <cstdint>\n\n#include \"platform/webview/embedded_page.hpp\"\n\n"
      << "namespace vandel::webview {\nnamespace {\n\n";
  if (auto written = write_files(src, *files, page_dir); !written) return fail(written.error());
  const std::string icon_init = argc == 4 ? write_icon(src, argv[3]) : "{}";
  src << "\nconst EmbeddedPage kPage{kFiles, " << icon_init << "};\n\n}  // namespace\n\n"
      << "const EmbeddedPage& embedded_page() { return kPage; }\n\n}  // namespace "
         "vandel::webview\n";

  auto saved = write_replacing(argv[1], src.str());
  return saved ? 0 : fail(saved.error());
}
