// URL loads from loopback HTTP and FTP servers: with and without a length, through a proxy, errors, cut
// and endless transfers, cancels from another thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/bitmap.h"
#include "imaging/core/library_startup.h"
#include "imaging/io/imaging_io.h"
#include "imaging/io/io_globals.h"
#include "imaging/io/format_registry.h"
#include "imaging/io/format_wrappers.h"
#include "imaging/io/url_address.h"

namespace zv {
namespace {

const bool kHeadless = (setenv("ZONVARK_HEADLESS", "1", 1), true);

// A socket listening on a free port of the loopback address; Port receives the port.
int ListenOnLoopback(int Backlog, int& Port) {
  const int Listen = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(Listen, reinterpret_cast<sockaddr*>(&A), sizeof(A));
  socklen_t L = sizeof(A);
  getsockname(Listen, reinterpret_cast<sockaddr*>(&A), &L);
  Port = ntohs(A.sin_port);
  listen(Listen, Backlog);
  return Listen;
}

// Serves one connection: reads the request, then Reply writes to the socket.
class TLoopbackServer {
public:
  explicit TLoopbackServer(std::function<void(int Socket)> Reply, bool ReadRequest = true) {
    FListen = ListenOnLoopback(1, Port);
    FThread = std::thread([this, Reply, ReadRequest] {
      const int S = accept(FListen, nullptr, nullptr);
      if (S < 0) return;
      std::string Request;
      char Buffer[4096];
      while (ReadRequest && Request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t N = recv(S, Buffer, sizeof(Buffer), 0);
        if (N <= 0) break;
        Request.append(Buffer, size_t(N));
      }
      this->Request = Request;
      Reply(S);
      close(S);
    });
  }
  ~TLoopbackServer() {
    shutdown(FListen, SHUT_RDWR);
    close(FListen);
    FThread.join();
  }
  int Port = 0;
  std::string Request;

private:
  int FListen = -1;
  std::thread FThread;
};

void Send(int S, const std::string& Data) {
  size_t Done = 0;
  while (Done < Data.size()) {
    const ssize_t N = send(S, Data.data() + Done, Data.size() - Done, MSG_NOSIGNAL);
    if (N <= 0) return;
    Done += size_t(N);
  }
}

// Serves one request per connection, up to Limit connections, one after another: Reply gets the
// socket and the request's path. Paths holds the paths asked for; read it once the server is gone.
class TLoopbackHttpServer {
public:
  TLoopbackHttpServer(std::function<void(int Socket, const std::string& Path)> Reply, int Limit = 16) {
    FListen = ListenOnLoopback(4, Port);
    FThread = std::thread([this, Reply, Limit] {
      for (int i = 0; i < Limit; ++i) {
        const int S = accept(FListen, nullptr, nullptr);
        if (S < 0) return;
        timeval Wait{10, 0};  // a client that neither asks nor hangs up does not hold the test
        setsockopt(S, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof(Wait));
        std::string Request;
        char Buffer[4096];
        while (Request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t N = recv(S, Buffer, sizeof(Buffer), 0);
          if (N <= 0) break;
          Request.append(Buffer, size_t(N));
        }
        // "GET <path> HTTP/1.1"
        const size_t From = Request.find(' ') + 1;
        const std::string Path = Request.substr(From, Request.find(' ', From) - From);
        Paths.push_back(Path);
        Reply(S, Path);
        close(S);
      }
    });
  }
  ~TLoopbackHttpServer() {
    shutdown(FListen, SHUT_RDWR);
    close(FListen);
    FThread.join();
  }
  std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(Port) + Path; }
  int Port = 0;
  std::vector<std::string> Paths;

private:
  int FListen = -1;
  std::thread FThread;
};

// Waits until the client hangs up (true) or the socket's receive time-out passes (false).
bool WaitForHangUp(int S) {
  char Byte;
  for (;;) {
    const ssize_t N = recv(S, &Byte, 1, 0);
    if (N == 0) return true;
    if (N < 0) return false;
  }
}

class UrlDownloadTest : public testing::Test {
protected:
  void SetUp() override {
    RegisterImagingIOStep();
    LibraryStartup();
    TIEBitmap Source;
    Source.Allocate(29, 13, ie24RGB);
    const std::string Path = std::string(ZV_TEST_TMP) + "/url_download.bmp";
    std::unique_ptr<TImagingIO> Writer(TImagingIO::CreateForBitmap(&Source));
    Writer->SaveBmpFile(Path);
    std::ifstream F(Path, std::ios::binary);
    Bmp.assign(std::istreambuf_iterator<char>(F), {});
    IO = std::make_unique<TImagingIO>(nullptr);
    IO->OnProgress = [this](TObject*, int Percent) { Progress.push_back(Percent); };
    IO->OnFinishWork = [this](TObject*) { ++Finishes; };
  }
  void TearDown() override {
    IO.reset();
    LibraryShutdown();
  }
  std::string Url(const TLoopbackServer& S, const std::string& Path = "/image.bmp") {
    return "http://127.0.0.1:" + std::to_string(S.Port) + Path;
  }
  std::string Bmp;
  std::unique_ptr<TImagingIO> IO;
  std::vector<int> Progress;
  int Finishes = 0;
};

TEST_F(UrlDownloadTest, LoadsWithAndWithoutALength) {
  for (const bool WithLength : {true, false}) {
    SCOPED_TRACE(WithLength);
    Progress.clear();
    IO->WorkBitmap()->Allocate(1, 1, ie24RGB);
    TLoopbackServer Server([&](int S) {
      std::string Head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
      if (WithLength) Head += "Content-Length: " + std::to_string(Bmp.size()) + "\r\n";
      Send(S, Head + "\r\n" + Bmp);
    });
    IO->AbortFlag = 1;  // a load after a failed one reads the whole resource
    IO->LoadFromFile(Url(Server));
    EXPECT_EQ(IO->AbortFlag, 0);
    EXPECT_EQ(IO->WorkBitmap()->GetWidth(), 29);
    EXPECT_NE(Server.Request.find("GET /image.bmp HTTP/1.1"), std::string::npos);
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.back(), 100);
    for (int P : Progress) EXPECT_LE(P, 100);
  }
}

TEST_F(UrlDownloadTest, FailuresSetTheFlagAndFinish) {
  struct Case {
    const char* Name;
    std::function<void(int)> Reply;
  };
  const std::string Bytes = Bmp;
  const Case cases[] = {
      {"404", [&](int S) { Send(S, "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(Bytes.size()) + "\r\n\r\n" + Bytes); }},
      {"cut mid-body", [&](int S) { Send(S, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + Bytes.substr(0, 40)); }},
      {"empty", [&](int S) { Send(S, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); }},
      {"closed at once", [&](int) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int Before = Finishes;
    TLoopbackServer Server(c.Reply);
    IO->LoadFromUrl(Url(Server));
    EXPECT_EQ(IO->AbortFlag, 1);
    EXPECT_EQ(Finishes, Before + 1);
  }
  // No path: the address is refused before any connection.
  IO->LoadFromUrl("http://127.0.0.1");
  EXPECT_EQ(IO->AbortFlag, 1);
}

TEST_F(UrlDownloadTest, AbortEndsAnEndlessTransfer) {
  std::atomic<bool> Stop{false};
  TLoopbackServer Server([&](int S) {
    Send(S, "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n");
    const std::string Chunk(65536, 'x');
    while (!Stop) {
      if (send(S, Chunk.data(), Chunk.size(), MSG_NOSIGNAL) <= 0) break;
    }
  });
  int Calls = 0;
  IO->OnProgress = [&](TObject*, int) {
    if (++Calls == 20) IO->AbortFlag = 1;
  };
  IO->LoadFromUrl(Url(Server));
  Stop = true;
  EXPECT_EQ(IO->AbortFlag, 1);
  EXPECT_GE(Calls, 20);
}

// A cancel from another thread ends an endless transfer that announces no length (so reports no
// progress) while data keep coming.
TEST_F(UrlDownloadTest, CancelFromAnotherThreadEndsAnEndlessTransfer) {
  std::atomic<bool> Stop{false};
  std::atomic<bool> Sending{false};
  TLoopbackServer Server([&](int S) {
    Send(S, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string Chunk(4096, 'x');
    while (!Stop) {
      if (send(S, Chunk.data(), Chunk.size(), MSG_NOSIGNAL) <= 0) break;
      Sending = true;
    }
  });
  std::thread Canceller([&] {
    while (!Sending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    IO->RequestAbort();
  });
  IO->LoadFromUrl(Url(Server));
  Stop = true;
  Canceller.join();
  EXPECT_EQ(IO->AbortFlag, 1);
  EXPECT_EQ(Finishes, 1);
  EXPECT_TRUE(Progress.size() <= 1u && (Progress.empty() || Progress.back() == 100));
}

// Through a proxy the request goes to the proxy with the whole address and the proxy's credentials;
// the address's own user name and password are not sent.
TEST_F(UrlDownloadTest, ProxyGetsTheAddressAndItsOwnCredentials) {
  TLoopbackServer Proxy([&](int S) {
    Send(S, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(Bmp.size()) + "\r\n\r\n" + Bmp);
  });
  IO->ProxyServer = "127.0.0.1:" + std::to_string(Proxy.Port);
  IO->ProxyUserName = "puser";
  IO->ProxyUserPassword = "ppw";
  IO->LoadFromUrl("http://auser:apw@images.invalid:81/dir/image.bmp");
  EXPECT_EQ(IO->AbortFlag, 0);
  EXPECT_EQ(IO->WorkBitmap()->GetWidth(), 29);
  EXPECT_EQ(Proxy.Request.rfind("GET http://images.invalid:81/dir/image.bmp HTTP/1.1\r\n", 0), 0u) << Proxy.Request;
  // "puser:ppw" in base64; "auser:apw" would be YXVzZXI6YXB3.
  EXPECT_NE(Proxy.Request.find("Proxy-Authorization: Basic cHVzZXI6cHB3\r\n"), std::string::npos) << Proxy.Request;
  EXPECT_EQ(Proxy.Request.find("YXVzZXI6YXB3"), std::string::npos);
  EXPECT_EQ(Proxy.Request.find("\r\nAuthorization:"), std::string::npos);
}

// A scripted FTP server for one session: passive data connections, one file served under Path.
class TLoopbackFtpServer {
public:
  // Commands receives the commands read; look at it once the server is gone.
  TLoopbackFtpServer(std::string Path, std::string Content, std::vector<std::string>& Out)
      : Commands(Out) {
    FControl = ListenOnLoopback(1, Port);
    FData = ListenOnLoopback(1, FDataPort);
    FThread = std::thread([this, Path = std::move(Path), Content = std::move(Content)] {
      const int S = accept(FControl, nullptr, nullptr);
      if (S < 0) return;
      timeval Wait{5, 0};  // a client that never says QUIT does not hold the test
      setsockopt(S, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof(Wait));
      Send(S, "220 ready\r\n");
      std::string Buffer;
      std::string Dir;
      char Chunk[1024];
      for (;;) {
        const size_t End = Buffer.find("\r\n");
        if (End == std::string::npos) {
          const ssize_t N = recv(S, Chunk, sizeof(Chunk), 0);
          if (N <= 0) break;
          Buffer.append(Chunk, size_t(N));
          continue;
        }
        const std::string Line = Buffer.substr(0, End);
        Buffer.erase(0, End + 2);
        Commands.push_back(Line);
        const std::string Verb = Line.substr(0, Line.find(' '));
        const std::string Arg = Line.find(' ') == std::string::npos ? "" : Line.substr(Line.find(' ') + 1);
        if (Verb == "USER") Send(S, "331 password\r\n");
        else if (Verb == "PASS") Send(S, "230 in\r\n");
        else if (Verb == "PWD") Send(S, "257 \"/\"\r\n");
        else if (Verb == "CWD") {
          Dir += "/" + Arg;
          Send(S, "250 ok\r\n");
        } else if (Verb == "EPSV") Send(S, "229 passive (|||" + std::to_string(FDataPort) + "|)\r\n");
        else if (Verb == "TYPE") Send(S, "200 ok\r\n");
        else if (Verb == "SIZE" || Verb == "RETR") {
          if (Dir + "/" + Arg != Path) {
            Send(S, "550 no such file\r\n");
            continue;
          }
          if (Verb == "SIZE") {
            Send(S, "213 " + std::to_string(Content.size()) + "\r\n");
            continue;
          }
          Send(S, "150 sending\r\n");
          const int D = accept(FData, nullptr, nullptr);
          if (D >= 0) {
            Send(D, Content);
            close(D);
          }
          Send(S, "226 done\r\n");
        } else if (Verb == "QUIT") {
          Send(S, "221 bye\r\n");
          break;
        } else Send(S, "502 not here\r\n");
      }
      close(S);
    });
  }
  ~TLoopbackFtpServer() {
    shutdown(FControl, SHUT_RDWR);
    shutdown(FData, SHUT_RDWR);
    FThread.join();
    close(FControl);
    close(FData);
  }
  int Port = 0;
  std::vector<std::string>& Commands;

private:
  int FControl = -1;
  int FData = -1;
  int FDataPort = 0;
  std::thread FThread;
};

bool Has(const std::vector<std::string>& Commands, const std::string& Command) {
  return std::find(Commands.begin(), Commands.end(), Command) != Commands.end();
}

// FTP: the path after the host names the file below the login directory; the address's user name and
// password log in (anonymous without); a missing file fails the load.
TEST_F(UrlDownloadTest, FtpLoadsTheFileBelowTheLoginDirectory) {
  struct Case {
    const char* Credentials;
    const char* Path;
    const char* User;
    uint8_t Abort;
  };
  const Case Cases[] = {
      {"", "/dir/a.bmp", "USER anonymous", 0},
      {"fuser:fpw@", "/dir/a.bmp", "USER fuser", 0},
      {"", "/dir/missing.bmp", "USER anonymous", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Credentials) + C.Path);
    IO->WorkBitmap()->Allocate(1, 1, ie24RGB);
    std::vector<std::string> Commands;
    {
      TLoopbackFtpServer Server("/dir/a.bmp", Bmp, Commands);
      IO->LoadFromUrl(std::string("ftp://") + C.Credentials + "127.0.0.1:" + std::to_string(Server.Port) + C.Path);
    }
    EXPECT_EQ(IO->AbortFlag, C.Abort);
    EXPECT_EQ(IO->WorkBitmap()->GetWidth(), C.Abort == 0 ? 29 : 1);
    EXPECT_TRUE(Has(Commands, C.User));
    EXPECT_TRUE(Has(Commands, "CWD dir"));
    if (std::string(C.Credentials) == "fuser:fpw@") {
      EXPECT_TRUE(Has(Commands, "PASS fpw"));
    }
  }
}

TEST(UrlDownload, HttpsToAServerWithoutTlsFails) {
  TLoopbackServer Server([](int S) { Send(S, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"); }, false);
  TMemoryStream Stream;
  EXPECT_FALSE(DownloadUrl("https://127.0.0.1:" + std::to_string(Server.Port) + "/x", &Stream, "", "", "", nullptr,
                           nullptr));
}

// A TLS server context with a fresh self-signed certificate for 127.0.0.1.
SSL_CTX* SelfSignedContext() {
  EVP_PKEY* Key = EVP_EC_gen("prime256v1");
  X509* Cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(Cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(Cert), 3600);
  X509_set_pubkey(Cert, Key);
  X509_NAME* Name = X509_get_subject_name(Cert);
  X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(Cert, Name);
  X509_sign(Cert, Key, EVP_sha256());
  SSL_CTX* Context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(Context, Cert);
  SSL_CTX_use_PrivateKey(Context, Key);
  X509_free(Cert);
  EVP_PKEY_free(Key);
  return Context;
}

TEST(UrlDownload, SelfSignedHttpsServerIsRefused) {
  SSL_CTX* Context = SelfSignedContext();
  std::atomic<bool> Served{false};
  TLoopbackServer Server(
      [&](int S) {
        SSL* Ssl = SSL_new(Context);
        SSL_set_fd(Ssl, S);
        if (SSL_accept(Ssl) == 1) {
          Served = true;
          const std::string Reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
          SSL_write(Ssl, Reply.data(), int(Reply.size()));
          SSL_shutdown(Ssl);
        }
        SSL_free(Ssl);
      },
      false);
  TMemoryStream Stream;
  EXPECT_FALSE(DownloadUrl("https://127.0.0.1:" + std::to_string(Server.Port) + "/x", &Stream, "", "", "", nullptr,
                           nullptr));
  EXPECT_EQ(Stream.Size(), 0);
  SSL_CTX_free(Context);
  EXPECT_FALSE(Served.load());
}

// What a URL load ends with for each kind of reply, loaded on the caller's thread (by name) and on an
// I/O thread: the abort byte, exactly one finish, and the image only when one came.
TEST_F(UrlDownloadTest, RepliesTable) {
  const std::string Image = Bmp;
  const std::string Ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  auto Length = [](const std::string& Body) { return "Content-Length: " + std::to_string(Body.size()) + "\r\n"; };
  auto ServeImage = [=](int S) { Send(S, Ok + Length(Image) + "\r\n" + Image); };
  auto Redirect = [](int Code, const std::string& To) {
    return [=](int S) {
      Send(S, "HTTP/1.1 " + std::to_string(Code) + " Moved\r\nConnection: close\r\nLocation: " + To +
                  "\r\nContent-Length: 0\r\n\r\n");
    };
  };
  const std::string Page = "<!DOCTYPE html>\n<html><head><title>Moved</title></head><body>Not here</body></html>\n";
  std::atomic<int64_t> EndlessSent{0};
  std::atomic<bool> ClientHungUp{false};
  struct Case {
    std::string Name;
    std::string Path;  // as the URL names it
    std::function<void(int S, const std::string& Path)> Reply;
    uint8_t Abort;
    int MaxRequests;  // the requests the load may make
  };
  std::vector<Case> Cases = {
      {"image", "/image.bmp", [&](int S, const std::string&) { ServeImage(S); }, 0, 1},
      {"HTML page", "/index.html",
       [&](int S, const std::string&) {
         Send(S, Ok + "Content-Type: text/html\r\n" + Length(Page) + "\r\n" + Page);
       },
       1, 1},
      {"404 with an image", "/missing.bmp",
       [&](int S, const std::string&) {
         Send(S, "HTTP/1.1 404 Not Found\r\nConnection: close\r\n" + Length(Image) + "\r\n" + Image);
       },
       1, 1},
      {"301 with a page and no place", "/moved",
       [&](int S, const std::string&) {
         Send(S, "HTTP/1.1 301 Moved Permanently\r\nConnection: close\r\n" + Length(Page) + "\r\n" + Page);
       },
       1, 1},
      {"redirect loop", "/loop", [&](int S, const std::string&) { Redirect(302, "/loop")(S); }, 1, 11},
      {"redirect to another scheme", "/to-ftp",
       [&](int S, const std::string&) { Redirect(302, "ftp://127.0.0.1:1/image.bmp")(S); }, 1, 1},
      {"slow body", "/slow.bmp",
       [&](int S, const std::string&) {
         Send(S, Ok + Length(Image) + "\r\n");
         for (size_t At = 0; At < Image.size(); At += 256) {
           std::this_thread::sleep_for(std::chrono::milliseconds(30));
           Send(S, Image.substr(At, 256));
         }
       },
       0, 1},
      {"stalled body", "/stalled.bmp",
       [&](int S, const std::string&) {
         Send(S, Ok + Length(Image) + "\r\n" + Image.substr(0, 100));
         ClientHungUp = WaitForHangUp(S);  // the client gives up first, not the server
       },
       1, 1},
      {"endless body", "/endless",
       [&](int S, const std::string&) {
         Send(S, Ok + "\r\n");
         const std::string Chunk(65536, 'x');
         for (int i = 0; i < 1024; ++i) {  // 64 MB at most
           if (send(S, Chunk.data(), Chunk.size(), MSG_NOSIGNAL) <= 0) break;
           EndlessSent += int64_t(Chunk.size());
         }
       },
       1, 1},
      {"cut body", "/cut.bmp",
       [&](int S, const std::string&) { Send(S, Ok + "Content-Length: 100000\r\n\r\n" + Image.substr(0, 40)); }, 1,
       1},
      {"path with a space", "/my image.bmp",
       [&](int S, const std::string& Path) {
         if (Path == "/my%20image.bmp") ServeImage(S);
         else Send(S, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
       },
       0, 1},
      {"path already escaped", "/my%20image.bmp",
       [&](int S, const std::string& Path) {
         if (Path == "/my%20image.bmp") ServeImage(S);
         else Send(S, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
       },
       0, 1},
  };
  for (const int Code : {301, 302, 303, 307, 308}) {
    Cases.push_back({std::to_string(Code) + " to an image", "/old.bmp",
                     [&, Code](int S, const std::string& Path) {
                       if (Path == "/old.bmp") Redirect(Code, "/new/image.bmp")(S);
                       else if (Path == "/new/image.bmp") ServeImage(S);
                     },
                     0, 2});
  }
  for (const Case& C : Cases) {
    for (const bool Background : {false, true}) {
      SCOPED_TRACE(C.Name + (Background ? " (I/O thread)" : " (caller's thread)"));
      TIEBitmap Target;
      Target.Allocate(7, 5, ie24RGB);
      std::unique_ptr<TImagingIO> Loader(TImagingIO::CreateForBitmap(&Target));
      Loader->UrlStallTimeout = 400;
      Loader->UrlMaxBytes = 1 << 20;
      Loader->SetAsynchronous(Background);
      std::atomic<int> Finished{0};
      EndlessSent = 0;
      ClientHungUp = false;
      Loader->OnFinishWork = [&](TObject*) { ++Finished; };
      std::vector<std::string> Paths;
      {
        TLoopbackHttpServer Server(C.Reply, C.MaxRequests + 2);
        if (Background) {
          Loader->LoadFromUrl(Server.Url(C.Path));
          Loader->WaitThreads();
        } else {
          Loader->LoadFromFile(Server.Url(C.Path));
        }
        Paths = Server.Paths;
      }
      EXPECT_EQ(Loader->AbortFlag, C.Abort);
      EXPECT_EQ(Finished.load(), 1);
      EXPECT_EQ(Target.GetWidth(), C.Abort == 0 ? 29 : 7);
      EXPECT_GE(Paths.size(), 1u);
      EXPECT_LE(int(Paths.size()), C.MaxRequests);
      EXPECT_LT(EndlessSent.load(), int64_t(64) << 20);
      if (C.Path == "/stalled.bmp") {
        EXPECT_TRUE(ClientHungUp.load());
      }
    }
  }
}

// A download stops at its size limit and fails; what it kept stays within the limit.
TEST(UrlDownload, StopsAtTheSizeLimit) {
  TLoopbackHttpServer Server([](int S, const std::string&) {
    Send(S, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3000000\r\n\r\n");
    const std::string Chunk(1000, 'x');
    for (int i = 0; i < 3000; ++i)
      if (send(S, Chunk.data(), Chunk.size(), MSG_NOSIGNAL) <= 0) break;
  });
  for (const int64_t Limit : {int64_t(100000), int64_t(3000000)}) {
    SCOPED_TRACE(Limit);
    TMemoryStream Stream;
    TDownloadLimits Limits;
    Limits.MaxBytes = Limit;
    const bool Whole = Limit >= 3000000;
    EXPECT_EQ(DownloadUrl(Server.Url("/big"), &Stream, "", "", "", nullptr, nullptr, Limits), Whole);
    EXPECT_LE(Stream.Size(), Limit);
    if (Whole) {
      EXPECT_EQ(Stream.Size(), 3000000);
    }
  }
}

// A cancel from another thread ends a transfer that waits for data long before its stall limit.
TEST_F(UrlDownloadTest, CancelEndsAStalledTransfer) {
  std::atomic<bool> HeadSent{false};
  TLoopbackHttpServer Server([&](int S, const std::string&) {
    Send(S, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    HeadSent = true;
    (void)WaitForHangUp(S);
  });
  IO->UrlStallTimeout = 60000;
  std::thread Canceller([&] {
    while (!HeadSent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    IO->RequestAbort();
  });
  const auto Start = std::chrono::steady_clock::now();
  IO->LoadFromUrl(Server.Url("/stalled"));
  Canceller.join();
  EXPECT_EQ(IO->AbortFlag, 1);
  EXPECT_EQ(Finishes, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(IO->UrlStallTimeout));
}

// A redirection leaves neither the HTTP family nor, from https, https: an FTP server that holds the
// image is not asked.
TEST_F(UrlDownloadTest, RedirectionToFtpIsNotFollowed) {
  std::vector<std::string> Commands;
  {
    TLoopbackFtpServer Ftp("/dir/a.bmp", Bmp, Commands);
    const std::string Target = "ftp://127.0.0.1:" + std::to_string(Ftp.Port) + "/dir/a.bmp";
    TLoopbackHttpServer Server([&](int S, const std::string&) {
      Send(S, "HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: " + Target + "\r\nContent-Length: 0\r\n\r\n");
    });
    IO->LoadFromUrl(Server.Url("/image.bmp"));
  }
  EXPECT_EQ(IO->AbortFlag, 1);
  EXPECT_EQ(Finishes, 1);
  EXPECT_TRUE(Commands.empty());
}

// A layers file from a URL goes to the attached view, whose load sends no finish of its own: the URL load
// sends it, after a load that worked and after one that found no view.
TEST_F(UrlDownloadTest, LayersReplyFinishesLikeAnImage) {
  const TIEStreamTest DetectLayers = FormatTests.IsLayersStream;
  const auto LoadViewStream = ImagingIOViewLinks.LoadViewStream;
  FormatTests.IsLayersStream = [](TStream* Stream) {
    char Magic[13] = {};
    return Stream->Read(Magic, 13) == 13 && std::string(Magic, 13) == "IMAGINGLAYERS";
  };
  const std::string Layers = "IMAGINGLAYERS and what follows";
  for (const bool ViewTakesIt : {true, false}) {
    SCOPED_TRACE(ViewTakesIt);
    int Loaded = 0;
    ImagingIOViewLinks.LoadViewStream = nullptr;
    if (ViewTakesIt)
      ImagingIOViewLinks.LoadViewStream = [&](TImagingIO*, TStream*, uint32_t FileType) {
        EXPECT_EQ(FileType, uint32_t(ftLyr));
        ++Loaded;
        return true;
      };
    Finishes = 0;
    TLoopbackHttpServer Server([&](int S, const std::string&) {
      Send(S, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(Layers.size()) +
                  "\r\n\r\n" + Layers);
    });
    IO->LoadFromUrl(Server.Url("/picture.lyr"));
    EXPECT_EQ(Loaded, ViewTakesIt ? 1 : 0);
    EXPECT_EQ(IO->AbortFlag, ViewTakesIt ? 0 : 1);
    EXPECT_EQ(Finishes, 1);
  }
  FormatTests.IsLayersStream = DetectLayers;
  ImagingIOViewLinks.LoadViewStream = LoadViewStream;
}

}  // namespace
}  // namespace zv
