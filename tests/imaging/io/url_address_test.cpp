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

}  // namespace
}  // namespace zv
