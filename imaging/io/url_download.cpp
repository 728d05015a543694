// URL downloads over libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "imaging/io/imaging_io.h"
#include "imaging/io/url_address.h"
#include "platform/streams.h"

namespace zv {
namespace url_download {

using TClock = std::chrono::steady_clock;

// Shared by the three callbacks below through libcurl's user pointer. It lives on DownloadUrl's
// stack and is only touched during curl_easy_perform, on the transfer's thread.
struct TTransfer {
  CURL* Curl = nullptr;
  TStream* Stream = nullptr;
  int64_t Received = 0;
  const std::function<bool()>* Aborted = nullptr;
  const std::function<void(int32_t)>* Progress = nullptr;
  TDownloadLimits Limits;
  TClock::time_point LastBytes;  // when the server last sent something
  bool WriteFailed = false;
};

// An empty handler counts as not aborted, so a caller may pass a default std::function.
bool Aborted(const TTransfer& T) { return *T.Aborted && (*T.Aborted)(); }

// The reply's header lines (and an FTP server's replies): the server is alive.
size_t Header(char*, size_t, size_t Count, void* User) {
  static_cast<TTransfer*>(User)->LastBytes = TClock::now();
  return Count;
}

// Any return other than Count makes libcurl stop with a write error. That is how an abort, the
// size limit and a failed stream write each end the transfer.
size_t Write(char* Data, size_t, size_t Count, void* User) {
  auto& T = *static_cast<TTransfer*>(User);
  T.LastBytes = TClock::now();
  if (Aborted(T)) return 0;
  // Comparing with the room left, rather than adding to Received, cannot overflow. With MaxBytes
  // 1000 and Received 990, a 16-byte chunk gives 16 > 10 and fails.
  if (int64_t(Count) > T.Limits.MaxBytes - T.Received) return 0;  // past the limit: fails the transfer
  try {
    T.Stream->WriteBuffer(Data, int64_t(Count));
  } catch (...) {
    // An exception must not pass back through libcurl's C code, so it is caught here and
    // remembered for the final result.
    T.WriteFailed = true;
    return 0;
  }
  T.Received += int64_t(Count);
  // Expected stays -1 when the server announces no length, and then no progress is sent. Example:
  // 500 of 2000 bytes gives 25.
  curl_off_t Expected = -1;
  if (*T.Progress && curl_easy_getinfo(T.Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Expected) == CURLE_OK &&
      Expected > 0)
    (*T.Progress)(int32_t(std::min<int64_t>(100, T.Received * 100 / Expected)));
  return Count;
}

// Also called while no data come (about once a second), so that an abort or the stall limit ends a
// stalled transfer.
int Info(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl abort the transfer, so curl_easy_perform does not return
  // CURLE_OK.
  const auto& T = *static_cast<TTransfer*>(User);
  if (Aborted(T)) return 1;
  return TClock::now() - T.LastBytes > std::chrono::milliseconds(T.Limits.StallMs) ? 1 : 0;
}

// curl_global_init must run before any handle is made and must not run on two threads at once;
// call_once covers both.
void GlobalInit() {
  static std::once_flag Once;
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace url_download

bool DownloadUrl(const std::string& Url, TStream* Stream, const std::string& Proxy, const std::string& ProxyUser,
                 const std::string& ProxyPassword, const std::function<bool()>& Aborted,
                 const std::function<void(int32_t Percent)>& Progress, const TDownloadLimits& Limits) {
  TUrlAddress Address;
  if (!ParseUrlAddress(Url, Proxy, ProxyUser, ProxyPassword, Address)) return false;
  url_download::GlobalInit();
  CURL* Curl = curl_easy_init();
  if (Curl == nullptr) return false;
  // Kind 3 (ftp) falls to the last choice.
  const char* Scheme = Address.Kind == 1 ? "http://" : Address.Kind == 2 ? "https://" : "ftp://";
  const std::string Target = Scheme + Address.Host + ":" + std::to_string(Address.Port) + Address.Path;
  url_download::TTransfer T;
  T.Curl = Curl;
  T.Stream = Stream;
  T.Aborted = &Aborted;
  T.Progress = &Progress;
  T.Limits = Limits;
  // Set before perform, so that connecting and waiting for the reply count toward the stall limit.
  T.LastBytes = url_download::TClock::now();
  curl_easy_setopt(Curl, CURLOPT_URL, Target.c_str());
  curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(Curl, CURLOPT_USERAGENT, "Mozilla/4.0");
  // Keeps libcurl from using signals for its timeouts, which is needed when it runs outside the
  // main thread.
  curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
  // Turns an HTTP status of 400 or above into a failed transfer instead of an error page written
  // to the stream.
  curl_easy_setopt(Curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(Curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(Curl, CURLOPT_MAXREDIRS, MaxUrlRedirects);
  // A download that starts on https may only be redirected to https; one on http may go to either.
  curl_easy_setopt(Curl, CURLOPT_REDIR_PROTOCOLS_STR, Address.Kind == 2 ? "https" : "http,https");
  curl_easy_setopt(Curl, CURLOPT_HEADERFUNCTION, url_download::Header);
  curl_easy_setopt(Curl, CURLOPT_HEADERDATA, &T);
  curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, url_download::Write);
  curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &T);
  // Without this libcurl never calls Info, so stalls and aborts would go unnoticed while no data
  // come.
  curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, url_download::Info);
  curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, &T);
  if (Address.Proxy.empty()) {
    // An empty proxy string makes libcurl ignore proxy environment variables, so no proxy means a
    // direct connection.
    curl_easy_setopt(Curl, CURLOPT_PROXY, "");
    if (!Address.UserName.empty()) {
      curl_easy_setopt(Curl, CURLOPT_USERNAME, Address.UserName.c_str());
      curl_easy_setopt(Curl, CURLOPT_PASSWORD, Address.Password.c_str());
    }
  } else {
    curl_easy_setopt(Curl, CURLOPT_PROXY, Address.Proxy.c_str());
    // With a proxy, the parsed credentials are the proxy's and are sent only to it.
    if (!Address.UserName.empty()) {
      curl_easy_setopt(Curl, CURLOPT_PROXYUSERNAME, Address.UserName.c_str());
      curl_easy_setopt(Curl, CURLOPT_PROXYPASSWORD, Address.Password.c_str());
    }
  }
  const CURLcode Code = curl_easy_perform(Curl);
  curl_easy_cleanup(Curl);
  // A transfer that succeeded but delivered zero bytes still fails.
  return Code == CURLE_OK && !T.WriteFailed && T.Received > 0;
}

void TImagingIO::LoadFromUrl(const std::string& Url) {
  // When HandOff takes the call (returns true), the queued lambda repeats it, and this call ends.
  if (HandOff(10, [this, Url] { LoadFromUrl(Url); })) return;
  AbortFlag = 0;
  TMemoryStream Stream;
  TDownloadLimits Limits;
  Limits.MaxBytes = UrlMaxBytes;
  Limits.StallMs = UrlStallTimeout;
  const bool Ok = DownloadUrl(
      Url, &Stream, ProxyServer, ProxyUserName, ProxyUserPassword, [this] { return PollAbort(); },
      [this](int32_t Percent) {
        if (ProgressProc) ProgressProc(this, Percent);
      },
      Limits);
  // ftUnknown remains when the download failed, so a failed download and unloadable data take the
  // same path below.
  uint32_t Loaded = ftUnknown;
  if (Ok) {
    Stream.SetPosition(0);
    Loaded = LoadFromStreamCore(&Stream);
  }
  // Data that no load takes (a page instead of an image) fail like a failed download. A load into a
  // view (objects, layers) sends no finish of its own.
  if (Loaded == ftUnknown) AbortFlag = 1;
  if (Loaded == ftUnknown || Loaded == ftIev || Loaded == ftLyr || Loaded == ftAll) NotifyFinishWork();
}

}  // namespace zv
