#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "recording_program.hpp"
#include "run_process.hpp"
#include "temp_dir.hpp"

namespace vandel {
namespace {

namespace fs = std::filesystem;

// Handlers start detached from the CLI; as the reaper of orphaned descendants this test
// process can wait for every one of them, so "no record" is checked only once any
// handler a faulty build started has ended.
void wait_for_orphaned_handlers() {
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
}

// A private desktop whose default handler for the four allowed schemes (none for mailto:,
// to see a handler missing) is a recording script; the system's own handlers are out of
// sight, so no real browser can start.
class OpenUrl : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

  void SetUp() override {
    for (const char* sub :
         {"home", "config", "data/applications", "system-config", "system-data"}) {
      fs::create_directories(dir_ / sub);
    }
    test::write_recording_program(recorder(), record());
    test::write_file(dir_ / "data/applications/recorder.desktop",
                     "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                     "Exec=" +
                         recorder().string() +
                         " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;"
                         "x-scheme-handler/tel;\n");
    test::write_file(dir_ / "config/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/https=recorder.desktop\n"
                     "x-scheme-handler/http=recorder.desktop\n"
                     "x-scheme-handler/tel=recorder.desktop\n");
  }

  fs::path recorder() const { return dir_ / "recorder"; }
  fs::path record() const { return dir_ / "record"; }

  // env(1) replaces variables (extra entries would only be appended after ours); the
  // display and session bus are dropped so nothing outside the temp folder takes part.
  test::ProcessResult open(const std::string& url) {
    const auto at = [this](const char* sub) { return (dir_ / sub).string(); };
    return test::run_process(
        {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "DBUS_SESSION_BUS_ADDRESS",
         "HOME=" + at("home"), "XDG_CONFIG_HOME=" + at("config"), "XDG_DATA_HOME=" + at("data"),
         "XDG_CONFIG_DIRS=" + at("system-config"), "XDG_DATA_DIRS=" + at("system-data"),
         VANDEL_CLI_PATH, "open_url", nlohmann::json{{"url", url}}.dump()});
  }

  test::TempDir dir_;
};

TEST_F(OpenUrl, HandlerReceivesTheTextUnchangedAsOneArgument) {
  const std::string url =
      "https://example.test/a b  c?q=\"x\"&y='z'&&^caret^%20%25%;$(touch pwned)`id`|<>\\"
      "#frag ção $HOME ${HOME} *";

  auto result = open(url);

  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "{\"ok\":null}\n");
  auto recording = test::wait_for_recording(record());
  ASSERT_TRUE(recording);
  EXPECT_EQ(recording->args, std::vector<std::string>{url});
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(OpenUrl, OnlyWebMailAndPhoneAddressesReachTheHandler) {
  for (const char* url :
       {"http://vandel.site/votar", "HTTPS://vandel.site/", "tel:+5511999999999"}) {
    SCOPED_TRACE(url);
    fs::remove(record());
    auto result = open(url);
    EXPECT_EQ(result.out, "{\"ok\":null}\n") << result.err;
    auto recording = test::wait_for_recording(record());
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->args, std::vector<std::string>{url});
  }
  fs::remove(record());

  for (const char* url :
       {"file:///tmp/x.sh", "ssh://host/", "/usr/bin/xterm", "x.sh", "\\\\host\\share\\x.exe",
        "javascript:alert(1)", "https:/x", "https:///x", " https://vandel.site/", "mailto:", ""}) {
    SCOPED_TRACE(url);
    auto result = open(url);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const nlohmann::json refused = {{"error", std::string("Endereço não permitido: ") + url}};
    EXPECT_EQ(result.out, refused.dump() + "\n");
  }
  wait_for_orphaned_handlers();
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(OpenUrl, AllowedSchemeWithoutHandlerIsAnError) {
  auto result = open("mailto:suporte@vandel.site");
  EXPECT_EQ(result.exit_code, 1) << result.err;
  // GIO's own text (no error number): with no handler for the scheme it falls back to
  // opening the address as a file, which this desktop does not support.
  EXPECT_EQ(result.out, "{\"error\":\"Operation not supported\"}\n");
  wait_for_orphaned_handlers();
  EXPECT_FALSE(fs::exists(record()));
}

}  // namespace
}  // namespace vandel
