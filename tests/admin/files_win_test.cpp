// The admin tool's Win32 files on a real folder: the key file's security as Windows reports
// it, and the rename over an existing file.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files.hpp"
#include "temp_dir.hpp"

namespace vandel::test {
namespace {

namespace fs = std::filesystem;
using admin::path_from_utf8;

std::vector<unsigned char> token_user() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  ::CloseHandle(token);
  return buffer;
}

std::string text_of(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return "?";
  std::string out = admin::utf8_of(fs::path(text));
  ::LocalFree(text);
  return out;
}

struct Security {
  std::unique_ptr<void, decltype(&::LocalFree)> descriptor{nullptr, &::LocalFree};
  PSID owner = nullptr;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;

  // The SIDs of the entries that allow access, in order.
  std::vector<std::string> allowed() const {
    std::vector<std::string> sids;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!::GetAce(dacl, i, &ace)) continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
        sids.push_back(text_of(&allowed->SidStart));
      }
    }
    return sids;
  }
};

Security security_of(const fs::path& path) {
  Security security;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_EQ(::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                    &security.owner, nullptr, &security.dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  security.descriptor.reset(descriptor);
  DWORD revision = 0;
  if (descriptor) ::GetSecurityDescriptorControl(descriptor, &security.control, &revision);
  return security;
}

bool under_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(AdminFilesWin, KeyFileOpensToItsOwnerAlone) {
  TempDir dir;
  // Outside every ANSI code page: the UTF-8 name must reach Win32 whole.
  const auto key = dir.path() / path_from_utf8("chave-ação-ключ.key");
  const auto written = admin::create_secret_key_file(key, "segredo\n");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(key.filename().wstring(), L"chave-a\u00e7\u00e3o-\u043a\u043b\u044e\u0447.key");
  EXPECT_EQ(read_file(key), "segredo\n");

  const auto user_buffer = token_user();
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user_buffer.data())->User.Sid;
  const std::string user = text_of(sid);
  const auto security = security_of(key);
  const auto plain = dir / "version.json";
  ASSERT_TRUE(admin::write_file_atomically(plain, "{}"));

  if (under_wine()) {
    // Wine keeps no DACL: it turns the one given into Unix permission bits and answers
    // one made from those (SYSTEM always, the owner, Everyone when others may read).
    // What shows through: others are shut out of the key, not out of an ordinary file.
    EXPECT_EQ(security.allowed(), (std::vector<std::string>{"S-1-5-18", user}));
    EXPECT_EQ(security_of(plain).allowed(),
              (std::vector<std::string>{"S-1-5-18", user, "S-1-1-0"}));
    GTEST_SKIP() << "the protected single-entry DACL shows on Windows only";
  }
  EXPECT_TRUE(security.control & SE_DACL_PROTECTED) << "inherited entries would reach it";
  ASSERT_NE(security.dacl, nullptr) << "no DACL is access for everyone";
  ASSERT_EQ(security.dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(::GetAce(security.dacl, 0, &ace));
  const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
  EXPECT_EQ(text_of(const_cast<DWORD*>(&allowed->SidStart)), user);
  EXPECT_EQ(text_of(security.owner), user);
  // An ordinary file beside it inherits the folder's entries.
  EXPECT_FALSE(security_of(plain).control & SE_DACL_PROTECTED);
}

TEST(AdminFilesWin, ExistingKeyFileIsRefusedAndKept) {
  TempDir dir;
  const auto key = dir.path() / path_from_utf8("chave-ção.key");
  write_file(key, "a chave de antes\n");
  const auto again = admin::create_secret_key_file(key, "outra\n");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "cannot create " + admin::utf8_of(key) +
                               ": it exists already, and a key file is never replaced");
  EXPECT_EQ(read_file(key), "a chave de antes\n");
}

TEST(AdminFilesWin, AtomicWriteReplacesAFileAndLeavesNoTemporary) {
  TempDir dir;
  const auto manifest = dir / "version.json";
  write_file(manifest, "old");
  ASSERT_TRUE(admin::write_file_atomically(manifest, "new"));
  EXPECT_EQ(read_file(manifest), "new");

  // A folder in the way: the error names the target, and the temporary (closed first, or
  // Windows would keep it) is gone.
  const auto blocked = dir / "pasta";
  fs::create_directory(blocked);
  const auto failed = admin::write_file_atomically(blocked, "x");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("cannot write " + admin::utf8_of(blocked) + ": "))
      << failed.error();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(admin::utf8_of(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"pasta", "version.json"}));
}

}  // namespace
}  // namespace vandel::test
