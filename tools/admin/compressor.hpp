#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vandel::admin {

// The zip methods the patcher reads that we write (store, deflate, bzip2, XZ, Zstandard).
enum class Method : std::uint16_t { store = 0, deflate = 8, bzip2 = 12, zstd = 93, xz = 95 };

// "store", "deflate", "bzip2", "xz", "zstd".
std::optional<Method> method_named(std::string_view name);

// The "version needed to extract" the format asks for each method.
std::uint16_t version_needed(Method method);

// Compresses one entry's data piece by piece, appending what it produces to `out`.
class Compressor {
 public:
  virtual ~Compressor() = default;
  // `last` ends the stream; every byte of output is out once it returns.
  virtual Status put(std::string_view in, bool last, std::string& out) = 0;
};

std::unique_ptr<Compressor> make_compressor(Method method);

}  // namespace vandel::admin
