// A small HTTPS server on 127.0.0.1 for tests, with a certificate made for it at test time
// (openssl). Each request gets one answer from the route table, then the connection closes.
#pragma once

#include <atomic>
#include <chrono>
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
  HttpAnswer(int status_ = 200, std::vector<std::pair<std::string, std::string>> headers_ = {},
             std::string body_ = {}, std::optional<std::size_t> cut_after_ = {},
             std::optional<std::chrono::milliseconds> trickle_ = {}, bool no_length_ = false)
      : status(status_),
        headers(std::move(headers_)),
        body(std::move(body_)),
        cut_after(cut_after_),
        trickle(trickle_),
        no_length(no_length_) {}

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Send the full Content-Length, then only this many bytes of the body before closing.
  std::optional<std::size_t> cut_after;
  // Send the head at once, then the body one byte at a time, this long apart (until the client
  // gives up or the server stops).
  std::optional<std::chrono::milliseconds> trickle;
  // Send no Content-Length: the body ends when the connection closes.
  bool no_length = false;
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
