// Key files and renames with Win32 calls. A key file gets a protected DACL with a single
// entry, full access for the user running the tool: the folder's inheritable entries
// (Users, Administrators) never reach it, so only its owner can open it.
#include <windows.h>

#include <memory>

#include "files.hpp"
#include "files_system.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/unique_handle.hpp"

namespace vandel::admin {
namespace {

Error last_error() {
  return make_error(os::last_os_error_text());
}

// The process token's TOKEN_USER (the user's SID follows it in the same buffer).
Result<std::unique_ptr<unsigned char[]>> current_user() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return last_error();
  const os::UniqueHandle owned(reinterpret_cast<os::UniqueHandle::Native>(token));
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return last_error();
  auto buffer = std::make_unique<unsigned char[]>(size);
  if (!::GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) return last_error();
  return buffer;
}

}  // namespace

Result<os::OutputFile> create_owner_only_file(const std::filesystem::path& path) {
  auto user = current_user();
  if (!user) return std::move(user).take_error();
  PSID sid = reinterpret_cast<TOKEN_USER*>(user->get())->User.Sid;

  const DWORD acl_size =
      sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
  auto acl_buffer = std::make_unique<unsigned char[]>(acl_size);
  auto* acl = reinterpret_cast<ACL*>(acl_buffer.get());
  SECURITY_DESCRIPTOR descriptor;
  if (!::InitializeAcl(acl, acl_size, ACL_REVISION) ||
      !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
      !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorOwner(&descriptor, sid, FALSE) ||
      !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return last_error();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};

  // CREATE_NEW fails on any existing name, a link included; nobody else opens it meanwhile.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
      return make_error(kKeyFileExists);
    return last_error();
  }
  return os::OutputFile(os::UniqueHandle(reinterpret_cast<os::UniqueHandle::Native>(file)));
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Write-through: the call returns once the new name is on disk.
  if (!::MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_error();
  }
  return {};
}

}  // namespace vandel::admin
