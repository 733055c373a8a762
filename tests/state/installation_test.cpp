#include "state/installation.hpp"

#include <gtest/gtest.h>

#include "state/client_folder.hpp"
#include "temp_dir.hpp"

namespace vandel {
namespace {

TEST(IsClientInstalled, NeedsAllThreeMarkers) {
  test::TempDir dir;
  Config config{.client_dir = dir.path()};
  EXPECT_FALSE(is_client_installed(config));
  test::write_file(dir / "Vandel.exe", "");
  test::write_file(dir / "DATA.ini", "");
  EXPECT_FALSE(is_client_installed(config)) << "data.grf is missing";
  test::write_file(dir / "data.grf", "");
  EXPECT_TRUE(is_client_installed(config));
}

TEST(IsClientInstalled, FoldersCountAndCaseMatters) {
  test::TempDir dir;
  Config config{.client_dir = dir.path()};
  std::filesystem::create_directory(dir / "Vandel.exe");
  std::filesystem::create_directory(dir / "data.grf");
  test::write_file(dir / "data.ini", "");
#ifdef _WIN32
  // Windows names ignore case: "data.ini" is the marker there.
  EXPECT_TRUE(is_client_installed(config));
#else
  EXPECT_FALSE(is_client_installed(config));
#endif
  test::write_file(dir / "DATA.ini", "");
  EXPECT_TRUE(is_client_installed(config));
}

TEST(IsClientInstalled, DanglingLinkIsMissing) {
  test::TempDir dir;
  Config config{.client_dir = dir.path()};
  test::write_file(dir / "Vandel.exe", "");
  test::write_file(dir / "DATA.ini", "");
  std::filesystem::create_symlink(dir / "nowhere", dir / "data.grf");
  EXPECT_FALSE(is_client_installed(config));
}

// An install that failed after extracting the markers left its partial file: the next
// check must offer the install again, not updates on a half-extracted client.
TEST(IsClientInstalled, NotWhileAPartialDownloadIsLeft) {
  test::TempDir dir;
  Config config{.client_dir = dir.path()};
  for (const char* marker : {"Vandel.exe", "data.grf", "DATA.ini"})
    test::write_file(dir / marker, "");
  std::filesystem::create_symlink(dir / "nowhere", dir / "Vandel.zip.tmp");
  EXPECT_FALSE(is_client_installed(config)) << "even a dangling link counts";
  std::filesystem::remove(dir / "Vandel.zip.tmp");
  test::write_file(dir / "Vandel.zip.tmp", "");
  EXPECT_FALSE(is_client_installed(config));
  std::filesystem::remove(dir / "Vandel.zip.tmp");
  EXPECT_TRUE(is_client_installed(config));
}

TEST(ClientFolder, DefaultsToTheExecutablesFolder) {
  // Run from another folder, so the current folder cannot pass for the answer.
  test::TempDir elsewhere;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  const auto folder = client_folder(Config{});
  std::filesystem::current_path(previous);
  EXPECT_EQ(folder, std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace vandel
