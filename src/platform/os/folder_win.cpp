// Each component is opened with NtCreateFile relative to its parent's handle (the
// RootDirectory of its object attributes) with FILE_OPEN_REPARSE_POINT, so a symbolic
// link or a junction is opened as itself and refused before anything goes through it;
// nothing can be swapped in between two steps. Names compare case-insensitively, as on
// any Windows file system: "Data" and "data" are one file, and the later write wins.
// Every open shares reading, writing and deleting, as a POSIX descriptor would.
#include <windows.h>
#include <winternl.h>

#include <vector>

#include "platform/os/folder.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/wide_text_win.hpp"

namespace vandel::os {
namespace {

// ERROR_STOPPED_ON_SYMLINK, missing from mingw-w64's headers.
constexpr DWORD kStoppedOnLink = 681;
// FileDispositionInfoEx (Windows 10 1607), hidden by mingw-w64's version test.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
// FileRenameInformation; its structure is FILE_RENAME_INFO's.
constexpr auto kRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

HANDLE native(const UniqueHandle& handle) {
  return reinterpret_cast<HANDLE>(handle.get());
}

Error os_error(DWORD code) {
  return make_error(os_error_text(static_cast<int>(code)));
}

Error last_error() {
  return make_error(last_os_error_text());
}

Error status_error(NTSTATUS status) {
  return os_error(::RtlNtStatusToDosError(status));
}

// One component: not empty, not "." or "..", and nothing Windows would read as a path
// ("\" or "/"), a stream (":") or a terminator.
bool is_single_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

struct Opened {
  NTSTATUS status = 0;
  UniqueHandle handle;
  bool created = false;  // FILE_OPEN_IF made it
};

Opened open_relative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                     ULONG options) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  Opened opened;
  opened.status = ::NtCreateFile(
      &handle, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, kShareAll, disposition,
      options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (NT_SUCCESS(opened.status)) {
    opened.handle = UniqueHandle(reinterpret_cast<intptr_t>(handle));
    opened.created = io.Information == FILE_CREATED;
  }
  return opened;
}

// Symbolic links and junctions ("name surrogates") stand for another path; other reparse
// points (cloud placeholders, deduplicated files) are the file itself.
Result<FILE_ATTRIBUTE_TAG_INFO> attributes_of(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
    return last_error();
  }
  return info;
}

bool is_link(const FILE_ATTRIBUTE_TAG_INFO& info) {
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(info.ReparseTag);
}

// Opens `name` under `parent`, refusing a link at the end with the system's "stopped on
// a symbolic link" error. `access` must hold FILE_READ_ATTRIBUTES for that check (Wine
// does not enforce it; Windows does).
Result<UniqueHandle> open_entry(HANDLE parent, std::string_view name, ACCESS_MASK access,
                                ULONG disposition, ULONG options, bool* created = nullptr) {
  if (!is_single_name(name)) return os_error(ERROR_INVALID_NAME);
  Opened opened = open_relative(parent, to_utf16(name), access, disposition, options);
  if (!NT_SUCCESS(opened.status)) return status_error(opened.status);
  auto info = attributes_of(native(opened.handle));
  if (!info) return std::move(info).take_error();
  if (is_link(*info)) return os_error(kStoppedOnLink);
  if (created) *created = opened.created;
  return std::move(opened.handle);
}

Result<UniqueHandle> open_child_folder(HANDLE parent, std::string_view name, bool create,
                                       bool* created = nullptr) {
  return open_entry(parent, name, kFolderAccess, create ? FILE_OPEN_IF : FILE_OPEN,
                    FILE_DIRECTORY_FILE, created);
}

// Deletes the entry behind `handle` (opened with DELETE). The POSIX form frees the name
// at once even while others hold the file open; older systems mark it for deletion.
Status delete_by_handle(HANDLE handle) {
  FILE_DISPOSITION_INFO_EX posix{};
  posix.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
  if (::SetFileInformationByHandle(handle, kDispositionInfoEx, &posix, sizeof posix)) return {};
  const DWORD error = ::GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
      error != ERROR_INVALID_FUNCTION && error != ERROR_CALL_NOT_IMPLEMENTED) {
    return os_error(error);
  }
  FILE_DISPOSITION_INFO plain{};
  plain.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain)) {
    return last_error();
  }
  return {};
}

// Renames `from` over `to` in `folder`, by handle and relative to the folder.
NTSTATUS rename_over(HANDLE folder, const std::string& from, const std::string& to) {
  Opened staged = open_relative(folder, to_utf16(from), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_OPEN, FILE_NON_DIRECTORY_FILE);
  if (!NT_SUCCESS(staged.status)) return staged.status;
  const std::wstring target = to_utf16(to);
  const std::size_t bytes = target.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::copy(target.begin(), target.end(), rename->FileName);
  // Straight to the system call: kernelbase's wrapper may take the name as a path of its
  // own (Wine's makes it absolute against the current folder).
  IO_STATUS_BLOCK io{};
  return ::NtSetInformationFile(native(staged.handle), &io, rename,
                                static_cast<ULONG>(buffer.size()), kRenameInformation);
}

bool is_transient(NTSTATUS status) {
  return status == static_cast<NTSTATUS>(0xC0000043L) ||  // STATUS_SHARING_VIOLATION
         status == static_cast<NTSTATUS>(0xC0000022L);    // STATUS_ACCESS_DENIED
}

}  // namespace

Result<Folder> Folder::open(const std::filesystem::path& path) {
  // Backup semantics is what lets CreateFileW open a folder at all.
  HANDLE handle = ::CreateFileW(path.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  UniqueHandle owned(reinterpret_cast<intptr_t>(handle));
  FILE_STANDARD_INFO info{};
  if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info)) {
    return last_error();
  }
  if (!info.Directory) return os_error(ERROR_DIRECTORY);
  return Folder(std::move(owned));
}

Result<Folder> Folder::open_folder(std::string_view relative, bool create) const {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), native(handle_), ::GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    return last_error();
  }
  UniqueHandle current(reinterpret_cast<intptr_t>(copy));
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view component = relative.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    auto child = open_child_folder(native(current), component, create);
    if (!child) return std::move(child).take_error();
    current = std::move(*child);
  }
  return Folder(std::move(current));
}

Result<Folder> Folder::make_folder(std::string_view name, bool& created) const {
  auto child = open_child_folder(native(handle_), name, true, &created);
  if (!child) return std::move(child).take_error();
  return Folder(std::move(*child));
}

Result<OutputFile> Folder::create_file(std::string_view name, bool /*executable*/) const {
  // Opened without truncating first, so a link is refused before anything is changed.
  auto handle =
      open_entry(native(handle_), name, GENERIC_WRITE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                 FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE);
  if (!handle) return std::move(handle).take_error();
  FILE_END_OF_FILE_INFO empty{};
  if (!::SetFileInformationByHandle(native(*handle), FileEndOfFileInfo, &empty, sizeof empty)) {
    return last_error();
  }
  return OutputFile(std::move(*handle));
}

Result<OutputFile> Folder::open_append(std::string_view name) const {
  auto handle =
      open_entry(native(handle_), name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                 FILE_OPEN, FILE_NON_DIRECTORY_FILE);
  if (!handle) return std::move(handle).take_error();
  if (!::SetFilePointerEx(native(*handle), LARGE_INTEGER{}, nullptr, FILE_END)) return last_error();
  return OutputFile(std::move(*handle));
}

Result<ReadOnlyFile> Folder::open_read(std::string_view name) const {
  auto handle = open_entry(native(handle_), name, GENERIC_READ | SYNCHRONIZE, FILE_OPEN, 0);
  if (!handle) return std::move(handle).take_error();
  return ReadOnlyFile(std::move(*handle));
}

std::optional<EntryInfo> Folder::entry_info(std::string_view name) const {
  if (!is_single_name(name)) return std::nullopt;
  Opened opened = open_relative(native(handle_), to_utf16(name), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_OPEN, 0);
  if (!NT_SUCCESS(opened.status)) return std::nullopt;
  auto tag = attributes_of(native(opened.handle));
  FILE_STANDARD_INFO standard{};
  if (!tag || !::GetFileInformationByHandleEx(native(opened.handle), FileStandardInfo, &standard,
                                              sizeof standard)) {
    return std::nullopt;
  }
  EntryInfo entry;
  if (is_link(*tag)) {
    entry.kind = EntryKind::link;
  } else if (standard.Directory) {
    entry.kind = EntryKind::folder;
  } else if (::GetFileType(native(opened.handle)) == FILE_TYPE_DISK) {
    entry.kind = EntryKind::regular;
    entry.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  }
  return entry;
}

Status Folder::remove(std::string_view name) const {
  if (!is_single_name(name)) return os_error(ERROR_INVALID_NAME);
  // The link itself is opened (FILE_OPEN_REPARSE_POINT), never its target.
  Opened opened = open_relative(native(handle_), to_utf16(name),
                                DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_OPEN, 0);
  if (!NT_SUCCESS(opened.status)) return status_error(opened.status);
  return delete_by_handle(native(opened.handle));
}

Result<std::optional<FileLock>> Folder::try_lock(std::string_view name) const {
  // Byte-range locks belong to the handle: a second open in this process is refused too.
  auto handle = open_entry(native(handle_), name, GENERIC_READ | SYNCHRONIZE, FILE_OPEN_IF,
                           FILE_NON_DIRECTORY_FILE);
  if (!handle) return std::move(handle).take_error();
  OVERLAPPED at{};
  if (!::LockFileEx(native(*handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      return std::optional<FileLock>();
    }
    return os_error(error);
  }
  return std::optional<FileLock>(FileLock(std::move(*handle)));
}

Result<StagedFile> Folder::stage_file(std::string_view name, bool executable) const {
  TemporaryNames names;
  return stage_file(name, executable, names);
}

Result<StagedFile> Folder::stage_file(std::string_view name, bool /*executable*/,
                                      TemporaryNames& names) const {
  // Opening the target for writing refuses what writing it in place would: a link, a
  // folder, a read-only file, or a program that is running (its image is mapped, and
  // Windows refuses it with a sharing violation).
  if (!is_single_name(name)) return os_error(ERROR_INVALID_NAME);
  Opened target = open_relative(native(handle_), to_utf16(name),
                                FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_OPEN,
                                FILE_NON_DIRECTORY_FILE);
  if (NT_SUCCESS(target.status)) {
    auto info = attributes_of(native(target.handle));
    if (!info) return std::move(info).take_error();
    if (is_link(*info)) return os_error(kStoppedOnLink);
  } else if (target.status != kNameNotFound) {
    return status_error(target.status);
  }

  for (int attempt = 0;; ++attempt) {
    std::string temporary = names.next();
    Opened created =
        open_relative(native(handle_), to_utf16(temporary), GENERIC_WRITE | DELETE | SYNCHRONIZE,
                      FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    if (!NT_SUCCESS(created.status)) {
      if (created.status == kNameCollision && attempt < 8) continue;
      return status_error(created.status);
    }
    return StagedFile(*this, std::string(name), std::move(temporary),
                      OutputFile(std::move(created.handle)));
  }
}

void Folder::remove_stale_staged_files() const {
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::vector<std::wstring> stale;
  const std::wstring prefix = to_utf16(StagedFile::kTemporaryPrefix);
  FILE_INFO_BY_HANDLE_CLASS query = FileIdBothDirectoryRestartInfo;
  while (::GetFileInformationByHandleEx(native(handle_), query, buffer.data(),
                                        static_cast<DWORD>(buffer.size()))) {
    query = FileIdBothDirectoryInfo;
    std::size_t at = 0;
    for (;;) {
      const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      const std::wstring_view name(item->FileName, item->FileNameLength / sizeof(wchar_t));
      if (name.starts_with(prefix) && (item->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        stale.emplace_back(name);
      }
      if (item->NextEntryOffset == 0) break;
      at += item->NextEntryOffset;
    }
  }
  for (const std::wstring& name : stale) {
    Opened opened =
        open_relative(native(handle_), name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_OPEN,
                      FILE_NON_DIRECTORY_FILE);
    if (NT_SUCCESS(opened.status)) (void)delete_by_handle(native(opened.handle));
  }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      temporary_(std::exchange(other.temporary_, {})),
      file_(std::move(other.file_)) {}

StagedFile::~StagedFile() {
  if (temporary_.empty()) return;
  (void)file_.close();
  (void)folder_->remove(temporary_);
}

Status StagedFile::commit() {
  Status done = file_.close();
  if (done) {
    // A virus scanner may hold a fresh file, or the target, for a moment after it was
    // written: sharing and access failures are tried again for about three seconds. A
    // running game keeps its file longer, and then the error stands (the old file stays).
    NTSTATUS status = 0;
    for (int attempt = 0;; ++attempt) {
      status = rename_over(native(folder_->handle_), temporary_, name_);
      if (NT_SUCCESS(status) || !is_transient(status) || attempt == 7) break;
      ::Sleep(25u << attempt);
    }
    if (!NT_SUCCESS(status)) done = status_error(status);
  }
  if (!done) return done;  // the destructor removes the temporary
  temporary_.clear();
  return {};
}

}  // namespace vandel::os
