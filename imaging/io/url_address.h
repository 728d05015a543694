// The parts of an "http://", "https://" or "ftp://" address that a download connects with: host, port,
// path, the credentials to send and whether the connection goes through a proxy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zv {

enum class TUrlService : int32_t { Ftp = 1, Http = 3 };

struct TUrlAddress {
  int32_t Kind = 0;  // UrlKind: 1 http, 2 https, 3 ftp
  TUrlService Service = TUrlService::Http;
  std::string Host;
  int32_t Port = 0;
  std::string Path;  // from the first "/" after the host part, "/" included, escaped (EncodeUrlPath)
  std::string UserName;  // what the connection sends: the proxy's credentials when a proxy is set
  std::string Password;
  std::string Proxy;  // empty: direct connection
};

// The path as a request may carry it: every byte that may not stand in one (blanks, controls, bytes
// above 127, double quotes, angle and square brackets, braces, backslash, caret, backquote, bar, and a
// "%" that begins no escape) becomes "%" and two upper-case hexadecimal digits; escapes already made
// ("%20") are kept.
std::string EncodeUrlPath(const std::string& Path);

// Splits Url into the address a download uses. False when the scheme is not one of the three, the
// address has no path, a host part with "@" has no ":" before it, or the port is outside 1..65535. A port
// text that is not a number gives 80 whatever the scheme.
bool ParseUrlAddress(const std::string& Url, const std::string& Proxy, const std::string& ProxyUser,
                     const std::string& ProxyPassword, TUrlAddress& Address);

class TStream;

// How far a download may go: more than MaxBytes bytes of resource, or StallMs milliseconds without a
// byte from the server (also while waiting for its reply), fail it.
struct TDownloadLimits {
  int64_t MaxBytes = int64_t(256) << 20;
  uint32_t StallMs = 30000;
};

// The redirections an HTTP download follows (301, 302, 303, 307, 308); one more fails it.
constexpr long MaxUrlRedirects = 10;

// Appends the resource at Url to Stream. HTTPS checks the server's certificate and host name; an HTTP
// status of 400 or above, a cut transfer, an empty resource, a transfer past Limits and more than
// MaxUrlRedirects redirections fail. A redirection is followed to http or https from http, to https
// only from https, never to another scheme. Progress, when given, gets the percentage of an announced
// length (never above 100); Aborted, when given, is asked on the transfer's thread, also while no data
// come, and true ends the transfer (failing it). False when the address cannot be used or the transfer
// failed.
bool DownloadUrl(const std::string& Url, TStream* Stream, const std::string& Proxy, const std::string& ProxyUser,
                 const std::string& ProxyPassword, const std::function<bool()>& Aborted,
                 const std::function<void(int32_t Percent)>& Progress, const TDownloadLimits& Limits = {});

}  // namespace zv
