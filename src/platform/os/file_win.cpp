// Files opened by path (outside the client folder). Every open shares reading, writing
// and deleting, as a POSIX descriptor would: the partial archive can be deleted while it
// is still open for reading. Execute permission does not exist here: a file runs by its
// extension, so `executable` is ignored.
#include <windows.h>

#include "platform/os/file.hpp"
#include "platform/os/os_error.hpp"

namespace vandel::os {
namespace {

// With all three share modes, other opens of the same file, including deleting or renaming it by
// name, succeed while this handle stays open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE native(const UniqueHandle& handle) {
  return reinterpret_cast<HANDLE>(handle.get());
}

Error last_error() {
  return make_error(last_os_error_text());
}

// CreateFileW signals failure with INVALID_HANDLE_VALUE, not null; the HANDLE is stored as
// UniqueHandle's native integer.
Result<UniqueHandle> open_path(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  HANDLE handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  return UniqueHandle(reinterpret_cast<UniqueHandle::Native>(handle));
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path, bool /*executable*/) {
  // CREATE_ALWAYS makes the file or truncates an existing one to zero bytes.
  auto handle = open_path(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (!handle) return std::move(handle).take_error();
  return OutputFile(std::move(*handle));
}

Result<OutputFile> OutputFile::open_append(const std::filesystem::path& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end of the file;
  // OPEN_EXISTING fails instead of creating the file.
  auto handle = open_path(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_EXISTING);
  if (!handle) return std::move(handle).take_error();
  // Places the pointer at the current end, so the first write starts there.
  if (!::SetFilePointerEx(native(*handle), LARGE_INTEGER{}, nullptr, FILE_END)) return last_error();
  return OutputFile(std::move(*handle));
}

Status OutputFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD length, so each call sends at most 1 GiB; a 3 GiB buffer takes at
    // least three calls.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(native(handle_), bytes.data(), chunk, &written, nullptr)) return last_error();
    // `written` may be less than `chunk`; the loop sends the remainder.
    bytes.remove_prefix(written);
  }
  return {};
}

Status OutputFile::close() {
  if (!handle_.valid()) return {};
  // Releasing first means the handle is given up even when CloseHandle fails, so it is never
  // closed twice.
  if (!::CloseHandle(reinterpret_cast<HANDLE>(handle_.release()))) return last_error();
  return {};
}

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  auto handle = open_path(path, GENERIC_READ, OPEN_EXISTING);
  if (!handle) return std::move(handle).take_error();
  return ReadOnlyFile(std::move(*handle));
}

Result<std::uint64_t> ReadOnlyFile::regular_size() const {
  FILE_STANDARD_INFO info{};
  // FileStandardInfo gives both the folder flag and the byte length in EndOfFile.
  if (!::GetFileInformationByHandleEx(native(handle_), FileStandardInfo, &info, sizeof info)) {
    return last_error();
  }
  // What Windows itself answers when a folder is opened as a file.
  if (info.Directory) return make_error(os_error_text(ERROR_ACCESS_DENIED));
  // Pipes and character devices report another file type; only disk files pass.
  if (::GetFileType(native(handle_)) != FILE_TYPE_DISK) {
    return make_error(os_error_text(ERROR_INVALID_PARAMETER));
  }
  return static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
}

Result<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t left = out.size() - done;
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    const std::uint64_t at = offset + done;
    // The OVERLAPPED offset gives each read its own position. The 64-bit offset is split into
    // halves: 0x100000010 gives OffsetHigh 1 and Offset 0x10.
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(native(handle_), out.data() + done, chunk, &got, &position)) {
      // A read starting at or past the end fails with ERROR_HANDLE_EOF; this is treated as end of
      // file, and the bytes read so far are returned.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return last_error();
    }
    // A read that returns zero bytes also ends the loop, leaving `done` short of out.size().
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::optional<std::uint64_t> file_length(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // The size arrives as two 32-bit halves; the high half is shifted up 32 bits and joined with the
  // low half.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace vandel::os
