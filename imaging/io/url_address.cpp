/*
 * Percent-encodes URL paths and splits a URL of one of the three kinds reported by UrlKind into
 * host, port, path, credentials and service. When a proxy is given, its user name and password
 * replace those found in the URL.
 */
#include "imaging/io/url_address.h"

#include "imaging/core/sys_text.h"
#include "platform/sysutils.h"

namespace zv {

namespace url_address {

bool IsHexDigit(char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f'); }

// Letters, digits and the marks a path, its query and its fragment may hold as they are.
bool StandsInPath(char C) {
  if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9')) return true;
  switch (C) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/': case '?': case '#':
      return true;
    default:
      return false;
  }
}

}  // namespace url_address

// Keeps existing %XX escapes and allowed characters and escapes every other byte in uppercase hex;
// for example, "a b%41" becomes "a%20b%41" and a lone "%" becomes "%25".
std::string EncodeUrlPath(const std::string& Path) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Out;
  Out.reserve(Path.size());
  for (size_t i = 0; i < Path.size(); ++i) {
    const char C = Path[i];
    const bool Escape = C == '%' && i + 2 < Path.size() && url_address::IsHexDigit(Path[i + 1]) &&
                        url_address::IsHexDigit(Path[i + 2]);
    if (Escape || url_address::StandsInPath(C)) {
      Out.push_back(C);
      continue;
    }
    const auto Byte = static_cast<uint8_t>(C);
    Out.push_back('%');
    Out.push_back(Digits[Byte >> 4]);
    Out.push_back(Digits[Byte & 15]);
  }
  return Out;
}

bool ParseUrlAddress(const std::string& Url, const std::string& Proxy, const std::string& ProxyUser,
                     const std::string& ProxyPassword, TUrlAddress& Address) {
  Address = TUrlAddress{};
  const int32_t kind = UrlKind(Url);
  size_t schemeLength = 0;
  // Each kind skips its own scheme prefix length; any other kind is rejected.
  switch (kind) {
    case 1: schemeLength = 7; break;
    case 2: schemeLength = 8; break;
    case 3: schemeLength = 6; break;
    default: return false;
  }
  const std::string rest = Url.substr(schemeLength);
  const size_t slash = rest.find('/');
  // A URL with no '/' after the host is rejected, so the path always begins with '/'.
  if (slash == std::string::npos) return false;
  std::string hostPart = rest.substr(0, slash);
  Address.Path = EncodeUrlPath(rest.substr(slash));

  std::string user, password;
  const size_t at = hostPart.find('@');
  // Credentials need a ':' in the host part, and the password is taken only when that colon comes
  // before the '@'.
  if (at != std::string::npos) {
    const size_t colon = hostPart.find(':');
    if (colon == std::string::npos) return false;
    user = hostPart.substr(0, colon);
    password = colon < at ? hostPart.substr(colon + 1, at - colon - 1) : std::string();
    hostPart = hostPart.substr(at + 1);
  }

  const size_t colon = hostPart.find(':');
  if (colon != std::string::npos) {
    int64_t port = 0;
    // A port that does not parse as a number becomes 80, and parsed values outside 1..65535 are
    // rejected.
    if (!TryStrToInt64(hostPart.substr(colon + 1), port)) port = 80;
    if (port < 1 || port > 65535) return false;
    Address.Port = static_cast<int32_t>(port);
    Address.Host = hostPart.substr(0, colon);
  } else {
    Address.Host = hostPart;
    // With no explicit port, kinds 1, 2 and 3 default to 80, 443 and 21.
    Address.Port = kind == 1 ? 80 : kind == 2 ? 443 : 21;
  }

  Address.Kind = kind;
  Address.Service = kind == 3 ? TUrlService::Ftp : TUrlService::Http;
  Address.Proxy = Proxy;
  Address.UserName = Proxy.empty() ? user : ProxyUser;
  Address.Password = Proxy.empty() ? password : ProxyPassword;
  return true;
}

}  // namespace zv
