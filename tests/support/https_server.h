// A small HTTPS server on 127.0.0.1 for tests, with a certificate made for it at test time
// (openssl). Each request gets one answer from the route table, then the connection closes.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quarvel::testing {

struct HttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Send the full Content-Length, then only this many bytes of the body before closing.
  std::optional<std::size_t> cut_after;
};

class HttpsServer {
 public:
  // Makes the key and certificate in dir (for 127.0.0.1) and starts listening on a free port.
  explicit HttpsServer(const std::filesystem::path& dir);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // The certificate a client must trust.
  const std::filesystem::path& ca_file() const { return cert_; }
  std::string url(const std::string& path) const;
  void route(const std::string& path, HttpAnswer answer);
  // Paths requested so far, in order.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void answer(int fd);

  std::filesystem::path cert_, key_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::map<std::string, HttpAnswer> routes_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace quarvel::testing
