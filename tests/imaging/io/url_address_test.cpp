// The address parser of URL loads: schemes, default and given ports, credentials and the proxy's.
#include "imaging/io/url_address.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

struct AddressCase {
  const char* url;
  const char* proxy;
  bool ok;
  int32_t kind;
  const char* host;
  int32_t port;
  const char* path;
  const char* user;
  const char* password;
};

TEST(UrlAddress, ParsesTheTable) {
  const AddressCase cases[] = {
      {"http://example.org/img.jpg", "", true, 1, "example.org", 80, "/img.jpg", "", ""},
      {"HTTPS://example.org:8443/a/b.png", "", true, 2, "example.org", 8443, "/a/b.png", "", ""},
      {"https://example.org/x", "", true, 2, "example.org", 443, "/x", "", ""},
      {"ftp://files.example.org/dir/a.gif", "", true, 3, "files.example.org", 21, "/dir/a.gif", "", ""},
      {"http://joe:secret@host:81/p.bmp", "", true, 1, "host", 81, "/p.bmp", "joe", "secret"},
      // With a proxy the proxy's credentials are sent and the address's own are not.
      {"http://joe:secret@host:81/p.bmp", "proxy:3128", true, 1, "host", 81, "/p.bmp", "puser", "ppw"},
      {"https://host:x8/p", "", true, 2, "host", 80, "/p", "", ""},
      {"ftp://host:/p", "", true, 3, "host", 80, "/p", "", ""},
      {"http://host", "", false, 0, "", 0, "", "", ""},
      {"http://joe@host/p", "", false, 0, "", 0, "", "", ""},
      {"http://host:70000/p", "", false, 0, "", 0, "", "", ""},
      {"http://host:0/p", "", false, 0, "", 0, "", "", ""},
      // The path is escaped where a request cannot carry it as it stands.
      {"http://host/my pictures/a b.png", "", true, 1, "host", 80, "/my%20pictures/a%20b.png", "", ""},
      {"ftp://host/dir/a b.gif", "", true, 3, "host", 21, "/dir/a%20b.gif", "", ""},
      {"file:///tmp/a.png", "", false, 0, "", 0, "", "", ""},
      {"", "", false, 0, "", 0, "", "", ""},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " proxy=" + c.proxy);
    TUrlAddress a;
    ASSERT_EQ(ParseUrlAddress(c.url, c.proxy, "puser", "ppw", a), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(a.Kind, c.kind);
    EXPECT_EQ(a.Service, c.kind == 3 ? TUrlService::Ftp : TUrlService::Http);
    EXPECT_EQ(a.Host, c.host);
    EXPECT_EQ(a.Port, c.port);
    EXPECT_EQ(a.Path, c.path);
    EXPECT_EQ(a.UserName, c.user);
    EXPECT_EQ(a.Password, c.password);
    EXPECT_EQ(a.Proxy, c.proxy);
  }
}

// Escapes: what a request cannot carry becomes %XX; what it can, and escapes already made, stay; a "%"
// that begins no escape is escaped itself, so escaping twice changes nothing.
TEST(UrlAddress, EscapesThePath) {
  const struct {
    const char* Path;
    const char* Escaped;
  } Cases[] = {
      {"/img.jpg", "/img.jpg"},
      {"/a b.png", "/a%20b.png"},
      {"/a%20b.png", "/a%20b.png"},
      {"/a%2fb%C3%A9.png", "/a%2fb%C3%A9.png"},
      {"/100%.png", "/100%25.png"},
      {"/a%2.png", "/a%252.png"},
      {"/%zz", "/%25zz"},
      {"/caf\xC3\xA9.png", "/caf%C3%A9.png"},
      {"/q?x=1&y=a b#top", "/q?x=1&y=a%20b#top"},
      {"/\"<>\\^`{|}[]", "/%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
      {"/tab\there\r\n", "/tab%09here%0D%0A"},
      {"/-._~!$&'()*+,;=:@", "/-._~!$&'()*+,;=:@"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    EXPECT_EQ(EncodeUrlPath(C.Path), C.Escaped);
    EXPECT_EQ(EncodeUrlPath(C.Escaped), C.Escaped);
  }
}

}  // namespace
}  // namespace zv
