// The files a run keeps in the client folder besides the game: the lock and the partial
// download.
#include <gtest/gtest.h>

#include "state/client_lock.hpp"
#include "state/partial_file.hpp"
#include "temp_dir.hpp"
#include "tree_snapshot.hpp"

namespace vandel {
namespace {

namespace fs = std::filesystem;

TEST(PartialFileLength, ResumesOnlyFromARegularFile) {
  test::TempDir dir;
  test::write_file(dir / "decoy" / "archive", "attacker's bytes");
  fs::create_directory(dir / "client");
  const auto decoy = test::snapshot(dir / "decoy");
  auto client = os::Folder::open(dir / "client");
  ASSERT_TRUE(client.ok());
  const auto partial = dir / "client" / kPartialFileName;

  EXPECT_EQ(partial_file_length(*client), 0u);
  test::write_file(partial, "12345");
  EXPECT_EQ(partial_file_length(*client), 5u);

  // Anything else goes, so the download makes a regular file afresh.
  fs::remove(partial);
  fs::create_symlink(dir / "decoy" / "archive", partial);
  EXPECT_EQ(partial_file_length(*client), 0u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));
  fs::create_directory(partial);
  EXPECT_EQ(partial_file_length(*client), 0u);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(test::snapshot(dir / "decoy"), decoy);
}

TEST(LockClientFolder, SecondHolderIsTurnedAway) {
  test::TempDir dir;
  auto client = os::Folder::open(dir.path());
  ASSERT_TRUE(client.ok());
  {
    auto first = lock_client_folder(*client);
    ASSERT_TRUE(first.ok()) << first.error();
    auto second = lock_client_folder(*client);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "Outra instância do patcher está atualizando esta pasta.");
  }
  EXPECT_TRUE(lock_client_folder(*client).ok());
  EXPECT_TRUE(fs::is_regular_file(dir / "Vandel.lock"));
}

}  // namespace
}  // namespace vandel
