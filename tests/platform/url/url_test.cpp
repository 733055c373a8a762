#include "platform/url/url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandel {
namespace {

struct Case {
  std::string input;
  std::string expected;  // empty: the input is not a valid http(s) URL
};

void check_table(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto parsed = url::parse(c.input);
    if (c.expected.empty()) {
      EXPECT_FALSE(parsed.ok()) << c.input << " -> " << (parsed ? url::serialize(*parsed) : "");
    } else if (!parsed) {
      ADD_FAILURE() << c.input << " failed: " << parsed.error();
    } else {
      EXPECT_EQ(url::serialize(*parsed), c.expected) << c.input;
    }
  }
}

TEST(Url, CleansInputAndReadsSlashes) {
  check_table({
      {"https://example.com", "https://example.com/"},
      {" \x01https://example.com/ \x1f\n", "https://example.com/"},
      {"https://ex\tam\nple.com/a\r\nb", "https://example.com/ab"},
      {"HTTPS://EXAMPLE.COM/Path", "https://example.com/Path"},
      {"https:example.org", "https://example.org/"},
      {"https://////example.com///", "https://example.com///"},
      {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
      {"https://example.com?x", "https://example.com/?x"},
      {"https://example.com#x", "https://example.com/#x"},
      {"https://example.com/?#", "https://example.com/?#"},
  });
}

TEST(Url, ResolvesDotSegments) {
  check_table({
      {"https://example.com/././foo", "https://example.com/foo"},
      {"https://example.com/foo/../bar", "https://example.com/bar"},
      {"https://example.com/foo/%2e%2E/bar", "https://example.com/bar"},
      {"https://example.com/foo/.%2e/bar", "https://example.com/bar"},
      {"https://example.com/foo/%2e", "https://example.com/foo/"},
      {"https://example.com/a/..", "https://example.com/"},
      {"https://example.com/../../x", "https://example.com/x"},
      {"https://example.com/a/..?q", "https://example.com/?q"},
      {"https://example.com/a/...", "https://example.com/a/..."},
      {"https://example.com/a/..\\b", "https://example.com/b"},
  });
}

TEST(Url, PercentEncodesByComponent) {
  check_table({
      {"https://example.com/a b/\"c\"<>`{}^",
       "https://example.com/a%20b/%22c%22%3C%3E%60%7B%7D%5E"},
      {"https://example.com/\xC3\xA9", "https://example.com/%C3%A9"},
      {"https://example.com/%41%zz%", "https://example.com/%41%zz%"},
      {"https://example.com/?a b'\"<>`\\", "https://example.com/?a%20b%27%22%3C%3E`\\"},
      {"https://example.com/#a b`<>\"#", "https://example.com/#a%20b%60%3C%3E%22#"},
      {"https://example.com/p?q?r", "https://example.com/p?q?r"},
  });
}

TEST(Url, PortsAndUserinfo) {
  check_table({
      {"http://example.com:80/", "http://example.com/"},
      {"https://example.com:443/", "https://example.com/"},
      {"https://example.com:80/", "https://example.com:80/"},
      {"https://example.com:008080", "https://example.com:8080/"},
      {"https://example.com:/", "https://example.com/"},
      {"https://example.com:65535", "https://example.com:65535/"},
      {"https://example.com:65536", ""},
      {"https://example.com:8a", ""},
      {"https://user:pa ss@example.com", "https://user:pa%20ss@example.com/"},
      {"https://:@example.com", "https://example.com/"},
      {"https://user@pass@example.com", "https://user%40pass@example.com/"},
      {"https://:secret@example.com", "https://:secret@example.com/"},
  });
}

TEST(Url, Ipv4Forms) {
  check_table({
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://4294967295", "https://255.255.255.255/"},
      {"https://0300.0250.0.1", "https://192.168.0.1/"},
      {"https://127.0.0.1./", "https://127.0.0.1/"},
      {"https://0x", "https://0.0.0.0/"},
      {"https://4294967296", ""},
      {"https://192.168.0.257", ""},
      {"https://1.2.3.4.5", ""},
      {"https://foo.09", ""},
      {"https://256.1.1", ""},
      {"https://1.2.3.09", ""},
  });
}

TEST(Url, Ipv6Forms) {
  check_table({
      {"https://[0:0:0:0:0:0:0:1]/", "https://[::1]/"},
      {"https://[2001:DB8::1]:8443", "https://[2001:db8::1]:8443/"},
      {"https://[::ffff:192.168.0.1]", "https://[::ffff:c0a8:1]/"},
      {"https://[1:0::]", "https://[1::]/"},
      {"https://[1:0:0:2:0:0:0:3]", "https://[1:0:0:2::3]/"},
      {"https://[::1", ""},
      {"https://[1:2:3:4:5:6:7:8:9]", ""},
      {"https://[1::2::3]", ""},
      {"https://[::1.2.3.4x]", ""},
  });
}

TEST(Url, HostsAndIdna) {
  check_table({
      {"https://fa\xC3\x9F.ExAmPlE/", "https://xn--fa-hia.example/"},
      {"https://m\xC3\xBCnchen.de", "https://xn--mnchen-3ya.de/"},
      {"https://\xEF\xBC\xA7\xEF\xBC\xAF.com", "https://go.com/"},
      {"https://%EF%BC%A7%EF%BC%AF.com", "https://go.com/"},
      {"https://XN--FA-HIA.example", "https://xn--fa-hia.example/"},
      {"https://%EF%BC%85%EF%BC%94%EF%BC%91.com", ""},
      {"https://exa<mple.com", ""},
      {"https://ex%20ample.com", ""},
      {"https://a b/", ""},
      {"https://exa%mple.com", ""},
      {"https://xn--a.com", ""},
  });
}

TEST(Url, RejectsWhatIsNotAnHttpUrl) {
  check_table({
      {"", ""},
      {"example.com", ""},
      {"https://", ""},
      {"https:///", ""},
      {"https://@/", ""},
      {"https://user@", ""},
      {"ftp://example.com/", ""},
      {"file:///etc/passwd", ""},
      {"1http://example.com", ""},
  });
}

}  // namespace
}  // namespace vandel
