#include "platform/os/os_error.hpp"

#include <gtest/gtest.h>

namespace vandel::os {
namespace {

TEST(OsErrorText, MessageThenNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(-7), "Unknown error -7 (os error -7)");
}

}  // namespace
}  // namespace vandel::os
