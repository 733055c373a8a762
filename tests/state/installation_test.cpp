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
  EXPECT_FALSE(is_client_installed(config));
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

TEST(ClientFolder, DefaultsToTheExecutablesFolder) {
  const auto folder = client_folder(Config{});
  EXPECT_TRUE(std::filesystem::exists(folder));
  EXPECT_TRUE(folder.is_absolute());
}

}  // namespace
}  // namespace vandel
