#include "core/url.h"

#include <gtest/gtest.h>

#include <string>

namespace morvanta {
namespace {

constexpr const char* kBase = "http://example.com/a/b/c?q#f";
constexpr const char* kBlob = "https://example.com/owner/repo/blob/main/";
constexpr const char* kTree = "https://example.com/owner/repo/tree/main/";

struct UrlCase {
  const char* input;
  const char* base;      // nullptr: parsed as an absolute URL
  const char* expected;  // the serialization, or nullptr for a failure
};

// Vectors after the WHATWG URL tests: special and non-special schemes, hosts
// (percent-decoding, IPv4 in all its forms, IPv6), ports, userinfo, dot segments,
// percent-encode sets, relative resolution and the file scheme. Non-ASCII domains
// fail because there is no IDNA.
TEST(Url, ParsesAndSerializesLikeTheUrlStandard) {
  const UrlCase cases[] = {
      {"http://example.com/", nullptr, "http://example.com/"},
      {"HTTP://EXAMPLE.COM/A", nullptr, "http://example.com/A"},
      {"http://example.com", nullptr, "http://example.com/"},
      {"  \t http://exa\nmple.com/\r  ", nullptr, "http://example.com/"},
      {"\001 http://example.com/ \037", nullptr, "http://example.com/"},
      {"https://example.com:443/", nullptr, "https://example.com/"},
      {"http://example.com:80/", nullptr, "http://example.com/"},
      {"http://example.com:0080/", nullptr, "http://example.com/"},
      {"http://example.com:8080/", nullptr, "http://example.com:8080/"},
      {"http://example.com:/", nullptr, "http://example.com/"},
      {"http://example.com:65535/", nullptr, "http://example.com:65535/"},
      {"http://example.com:65536/", nullptr, nullptr},
      {"http://example.com:99999999999999999999/", nullptr, nullptr},
      {"http://example.com:8a/", nullptr, nullptr},
      {"http://example.com:-1/", nullptr, nullptr},
      {"https://example.com:80/", nullptr, "https://example.com:80/"},
      {"ws://h:80/", nullptr, "ws://h/"},
      {"wss://h:443/x", nullptr, "wss://h/x"},
      {"ftp://h:21/", nullptr, "ftp://h/"},
      {"http://user:pass@host/", nullptr, "http://user:pass@host/"},
      {"http://user:@host/", nullptr, "http://user@host/"},
      {"http://:pass@host/", nullptr, "http://:pass@host/"},
      {"http://@host/", nullptr, "http://host/"},
      {"http://a@b@host/", nullptr, "http://a%40b@host/"},
      {"http://us er:pa:ss@host/", nullptr, "http://us%20er:pa%3Ass@host/"},
      {"http://user@/", nullptr, nullptr},
      {"http://user:pass@/", nullptr, nullptr},
      {"http://EXAMPLE.com./", nullptr, "http://example.com./"},
      {"http://ex%41mple.com/", nullptr, "http://example.com/"},
      {"http://ex%2Fample/", nullptr, nullptr},
      {"http://exa mple/", nullptr, nullptr},
      {"http://a<b/", nullptr, nullptr},
      {"http://a^b/", nullptr, nullptr},
      {"http://a|b/", nullptr, nullptr},
      {"http://a%00b/", nullptr, nullptr},
      {"http://ex%zzample/", nullptr, nullptr},
      {"http://münchen.example/", nullptr, nullptr},
      {"http://m%C3%BCnchen.example/", nullptr, nullptr},
      {"http://a_b.example/", nullptr, "http://a_b.example/"},
      {"http:///example.com/", nullptr, "http://example.com/"},
      {"http:\\\\example.com\\a\\b", nullptr, "http://example.com/a/b"},
      {"http:/example.com/", nullptr, "http://example.com/"},
      {"http:example.com/", nullptr, "http://example.com/"},
      {"http://", nullptr, nullptr},
      {"http:", nullptr, nullptr},
      {"http://[::1]/", nullptr, "http://[::1]/"},
      {"http://[0:0:0:0:0:0:0:1]/", nullptr, "http://[::1]/"},
      {"http://[1:0:0:2::3:0]/", nullptr, "http://[1::2:0:0:3:0]/"},
      {"http://[1:0:0:0:2:0:0:0]/", nullptr, "http://[1::2:0:0:0]/"},
      {"http://[2001:DB8::1]/", nullptr, "http://[2001:db8::1]/"},
      {"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/"},
      {"http://[::127.0.0.1]/", nullptr, "http://[::7f00:1]/"},
      {"http://[1:2:3:4:5:6:7:8]/", nullptr, "http://[1:2:3:4:5:6:7:8]/"},
      {"http://[1:2:3:4:5:6:0:8]/", nullptr, "http://[1:2:3:4:5:6:0:8]/"},
      {"http://[::]/", nullptr, "http://[::]/"},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
      {"http://[::1/", nullptr, nullptr},
      {"http://[:1]/", nullptr, nullptr},
      {"http://[1:::2]/", nullptr, nullptr},
      {"http://[1::2::3]/", nullptr, nullptr},
      {"http://[1:2:3:4:5:6:7]/", nullptr, nullptr},
      {"http://[::1.2.3]/", nullptr, nullptr},
      {"http://[::1.2.3.4.5]/", nullptr, nullptr},
      {"http://[::01.2.3.4]/", nullptr, nullptr},
      {"http://[::1.2.3.256]/", nullptr, nullptr},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, nullptr},
      {"http://[12345::]/", nullptr, nullptr},
      {"http://[::1]:8080/", nullptr, "http://[::1]:8080/"},
      {"http://[1::2]x/", nullptr, nullptr},
      {"http://[fe80::1%25eth0]/", nullptr, nullptr},
      {"http://192.168.0.1/", nullptr, "http://192.168.0.1/"},
      {"http://0xC0.0250.0.1/", nullptr, "http://192.168.0.1/"},
      {"http://0300.0250.0.1/", nullptr, "http://192.168.0.1/"},
      {"http://3232235521/", nullptr, "http://192.168.0.1/"},
      {"http://0xc0a80001/", nullptr, "http://192.168.0.1/"},
      {"http://192.168.1/", nullptr, "http://192.168.0.1/"},
      {"http://192.0x00A80001/", nullptr, "http://192.168.0.1/"},
      {"http://127.1/", nullptr, "http://127.0.0.1/"},
      {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
      {"http://4294967295/", nullptr, "http://255.255.255.255/"},
      {"http://4294967296/", nullptr, nullptr},
      {"http://256.0.0.1/", nullptr, nullptr},
      {"http://1.2.3.256/", nullptr, nullptr},
      {"http://1.2.3.4.5/", nullptr, nullptr},
      {"http://08/", nullptr, nullptr},
      {"http://0x/", nullptr, "http://0.0.0.0/"},
      {"http://0x100000000/", nullptr, nullptr},
      {"http://1.2.3.0x/", nullptr, "http://1.2.3.0/"},
      {"http://foo.0x4/", nullptr, nullptr},
      {"http://foo.09/", nullptr, nullptr},
      {"http://foo.1a/", nullptr, "http://foo.1a/"},
      {"http://1.2.3.4.a/", nullptr, "http://1.2.3.4.a/"},
      {"http://%31%32%37.0.0.1/", nullptr, "http://127.0.0.1/"},
      {"http://0..0x300/", nullptr, nullptr},
      {"http://999999999999999999999/", nullptr, nullptr},
      {"http://h/a/./b/../c", nullptr, "http://h/a/c"},
      {"http://h/a/b/..", nullptr, "http://h/a/"},
      {"http://h/a/b/.", nullptr, "http://h/a/b/"},
      {"http://h/..", nullptr, "http://h/"},
      {"http://h/../../x", nullptr, "http://h/x"},
      {"http://h/a/%2e/b", nullptr, "http://h/a/b"},
      {"http://h/a/b/%2E%2e/c", nullptr, "http://h/a/c"},
      {"http://h/a/.%2E", nullptr, "http://h/"},
      {"http://h/a/%2e%2e%2f", nullptr, "http://h/a/%2e%2e%2f"},
      {"http://h/a/..?x", nullptr, "http://h/?x"},
      {"http://h/a\\b\\..\\c", nullptr, "http://h/a/c"},
      {"http://h/a b", nullptr, "http://h/a%20b"},
      {"http://h/\"<>`{}", nullptr, "http://h/%22%3C%3E%60%7B%7D"},
      {"http://h/é", nullptr, "http://h/%C3%A9"},
      {"http://h/%zz%41", nullptr, "http://h/%zz%41"},
      {"http://h/a\177b", nullptr, "http://h/a%7Fb"},
      {"http://h/a?b c\"'<>#d e`\"<>", nullptr, "http://h/a?b%20c%22%27%3C%3E#d%20e%60%22%3C%3E"},
      {"http://h/a?x?y/é", nullptr, "http://h/a?x?y/%C3%A9"},
      {"foo://h/a?'\"", nullptr, "foo://h/a?'%22"},
      {"http://h/a#b#c", nullptr, "http://h/a#b#c"},
      {"http://h?q", nullptr, "http://h/?q"},
      {"http://h#f", nullptr, "http://h/#f"},
      {"http://h/?", nullptr, "http://h/?"},
      {"http://h/#", nullptr, "http://h/#"},
      {"mailto:x@example.com", nullptr, "mailto:x@example.com"},
      {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
      {"MAILTO:X", nullptr, "mailto:X"},
      {"foo://host/a/../b", nullptr, "foo://host/b"},
      {"foo://HOST/", nullptr, "foo://HOST/"},
      {"foo://h%20x/", nullptr, "foo://h%20x/"},
      {"foo://h x/", nullptr, nullptr},
      {"foo://hé/", nullptr, "foo://h%C3%A9/"},
      {"foo://[::1]:99/x", nullptr, "foo://[::1]:99/x"},
      {"foo://h:80/", nullptr, "foo://h:80/"},
      {"foo:/a/b/../c", nullptr, "foo:/a/c"},
      {"foo:/.//p", nullptr, "foo:/.//p"},
      {"foo:", nullptr, "foo:"},
      {"foo:a b", nullptr, "foo:a b"},
      {"foo:\\../", nullptr, "foo:\\../"},
      {"foo:a\001é", nullptr, "foo:a%01%C3%A9"},
      {"data:text/plain,hi", nullptr, "data:text/plain,hi"},
      {"a+b-c.d:x", nullptr, "a+b-c.d:x"},
      {"1http://x", nullptr, nullptr},
      {"foo://", nullptr, "foo://"},
      {"foo:///x", nullptr, "foo:///x"},
      {"foo://user@host:1/", nullptr, "foo://user@host:1/"},
      {"foo://h:x/", nullptr, nullptr},
      {"", kBase, "http://example.com/a/b/c?q"},
      {"d", kBase, "http://example.com/a/b/d"},
      {"./d", kBase, "http://example.com/a/b/d"},
      {"../d", kBase, "http://example.com/a/d"},
      {"../../../../d", kBase, "http://example.com/d"},
      {"/d", kBase, "http://example.com/d"},
      {"//other.org/x", kBase, "http://other.org/x"},
      {"\\\\other.org\\x", kBase, "http://other.org/x"},
      {"/\\other.org/x", kBase, "http://other.org/x"},
      {"?x", kBase, "http://example.com/a/b/c?x"},
      {"#x", kBase, "http://example.com/a/b/c?q#x"},
      {"http:d", kBase, "http://example.com/a/b/d"},
      {"http:/d", kBase, "http://example.com/d"},
      {"http:", kBase, "http://example.com/a/b/c?q"},
      {"HTTP:d", kBase, "http://example.com/a/b/d"},
      {"http://x", kBase, "http://x/"},
      {"https:d", kBase, "https://d/"},
      {"mailto:y", kBase, "mailto:y"},
      {"d?e#f", kBase, "http://example.com/a/b/d?e#f"},
      {"%2e%2E/d", kBase, "http://example.com/a/d"},
      {"%2e%2E%2e/d", kBase, "http://example.com/a/b/%2e%2E%2e/d"},
      {".%2e/d", kBase, "http://example.com/a/d"},
      {"..", kBase, "http://example.com/a/"},
      {".", kBase, "http://example.com/a/b/"},
      {"d e", kBase, "http://example.com/a/b/d%20e"},
      {"docs/setup.md", kBlob, "https://example.com/owner/repo/blob/main/docs/setup.md"},
      {"#top", kBlob, "https://example.com/owner/repo/blob/main/#top"},
      {"", kBlob, "https://example.com/owner/repo/blob/main/"},
      {"docs/", kTree, "https://example.com/owner/repo/tree/main/docs/"},
      {"../../../../../x", kBlob, "https://example.com/x"},
      {"y", "mailto:x", nullptr},
      {"", "mailto:x", nullptr},
      {"#f", "mailto:x?q", "mailto:x?q#f"},
      {"d", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"//x", nullptr, nullptr},
      {"c", "foo://h/a/b", "foo://h/a/c"},
      {"/c", "foo://h/a/b", "foo://h/c"},
      {"//x/y", "foo://h/a/b", "foo://x/y"},
      {"?q", "foo://h/a/b", "foo://h/a/b?q"},
      {"\\c", "foo://h/a/b", "foo://h/a/\\c"},
      {"..", "foo:/a/b", "foo:/"},
      {"..//p", "foo:/a/b/c", "foo:/a//p"},
      {"..//p", "foo:/a", "foo:/.//p"},
      {"file:///C:/x", nullptr, "file:///C:/x"},
      {"file://localhost/x", nullptr, "file:///x"},
      {"file://LOCALHOST/x", nullptr, "file:///x"},
      {"file:/x", nullptr, "file:///x"},
      {"file:c:\\x", nullptr, "file:///c:/x"},
      {"FILE://host/x", nullptr, "file://host/x"},
      {"file://C|/x", nullptr, "file:///C:/x"},
      {"file:", nullptr, "file:///"},
      {"file://h:1/", nullptr, nullptr},
      {"..", "file:///C:/a/b", "file:///C:/"},
      {"../../..", "file:///C:/a/b", "file:///C:/"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},
      {"x", "file:///C:/a/b", "file:///C:/a/x"},
      {"//h/x", "file:///C:/a/b", "file://h/x"},
      {"D:/x", "file:///C:/a/b", "d:/x"},
      {"/D:/x", "file:///C:/a/b", "file:///D:/x"},
      {"q", "foo:/.//p", "foo:/.//q"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(std::string("input '") + c.input + "' base '" + (c.base ? c.base : "(none)") + "'");
    std::optional<Url> base;
    if (c.base) {
      auto parsed_base = parse_url(c.base);
      ASSERT_TRUE(parsed_base.has_value());
      base = *parsed_base;
    }
    auto url = parse_url(c.input, base ? &*base : nullptr);
    if (!c.expected) {
      ASSERT_FALSE(url.has_value()) << url->href();
      EXPECT_EQ(url.error().full_text(), "Invalid URL");
      continue;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), c.expected);
    // A serialization parses back to itself.
    auto again = parse_url(url->href());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->href(), c.expected);
  }
}

TEST(Url, ExposesComponents) {
  auto url = parse_url("HTTPS://us%65r:p%20w@[::1]:8443/p/q?a=b#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_TRUE(url->is_special());
  EXPECT_EQ(url->username, "us%65r");
  EXPECT_EQ(url->password, "p%20w");
  EXPECT_EQ(url->host, "[::1]");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/p/q");
  EXPECT_EQ(url->query, "a=b");
  EXPECT_EQ(url->fragment, "frag");

  auto plain = parse_url("http://example.com:80");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->host, "example.com");
  EXPECT_EQ(plain->port, std::nullopt);  // the default port is dropped
  EXPECT_EQ(plain->path, "/");
  EXPECT_EQ(plain->query, std::nullopt);
  EXPECT_EQ(plain->fragment, std::nullopt);

  auto mail = parse_url("mailto:someone@example.com?subject=x");
  ASSERT_TRUE(mail.has_value());
  EXPECT_FALSE(mail->is_special());
  EXPECT_EQ(mail->host, std::nullopt);
  EXPECT_EQ(mail->path, "someone@example.com");
  EXPECT_EQ(mail->query, "subject=x");

  // Without a host the path keeps its empty first segment; only the
  // serialization adds "/." so that it does not read back as an authority.
  auto dotted = parse_url("web+x:/.//p");
  ASSERT_TRUE(dotted.has_value());
  EXPECT_EQ(dotted->path, "//p");
  EXPECT_EQ(dotted->href(), "web+x:/.//p");

  auto empty_host = parse_url("foo://");
  ASSERT_TRUE(empty_host.has_value());
  EXPECT_EQ(empty_host->host, "");
  EXPECT_EQ(empty_host->path, "");
}

TEST(Url, InvalidUtf8BecomesReplacementCharacter) {
  auto url = parse_url("http://h/a\xff" "b?\xc3#\xe2\x82");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "http://h/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD");
  EXPECT_FALSE(parse_url("http://h\xff/").has_value());
}

TEST(Url, LongInputStaysLinear) {
  std::string input = "http://h/";
  for (int i = 0; i < 200000; ++i) input += "a/../";
  input += "end";
  auto url = parse_url(input);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "http://h/end");

  std::string host(100000, '1');
  EXPECT_FALSE(parse_url("http://" + host + "/").has_value());  // an IPv4 number far out of range
}

}  // namespace
}  // namespace morvanta
