/*
 * Serves prepared HTTPS answers to tests from one background thread. The constructor makes a
 * certificate with the openssl tool, loads it into a TLS context and binds the port before it
 * starts the thread, so url() works as soon as the object exists. The thread takes one connection
 * at a time: it reads the request head, records the path, looks up the route and writes the
 * answer. Routes and recorded paths are shared with the test's thread under mu_, and stopping_
 * ends the loops.
 */
#include "support/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/git_fixture.h"

namespace quarvel::testing {

namespace {

std::string reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

HttpsServer::HttpsServer(const std::filesystem::path& dir)
    : cert_(dir / "feed-cert.pem"), key_(dir / "feed-key.pem") {
  // A client that gives up closes its end while an answer is being written: that is a failed
  // write here, not the end of the test.
  ::signal(SIGPIPE, SIG_IGN);
  std::filesystem::create_directories(dir);
  // The address is also given as subjectAltName because TLS clients match an IP address against
  // that entry. -nodes leaves the key unencrypted, so loading it below asks for no passphrase.
  const CommandOutput made = run_command(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
       "-keyout", key_.string(), "-out", cert_.string()});
  if (made.exit_code != 0)
    throw std::runtime_error("openssl could not make a certificate: " + made.err);

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_file(ctx, cert_.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("the test server's TLS context could not be made");
  }
  ctx_ = ctx;

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the test server could not listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpsServer::~HttpsServer() {
  // The thread uses the listener and the TLS context until it is joined, so both are released only
  // after the join.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// A second call for the same path replaces the first answer. An answer already being sent does not
// change, since answer() works on its own copy.
void HttpsServer::route(const std::string& path, HttpAnswer answer) {
  std::lock_guard lock(mu_);
  routes_[path] = std::move(answer);
}

std::vector<std::string> HttpsServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void HttpsServer::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms limit brings the loop back to check stopping_; a bare accept would block until the
    // next client came.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void HttpsServer::answer(int fd) {
  // There is only one thread, so a client that goes silent must not hold it for good: a blocked
  // read or write gives up after five seconds.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  // A client that rejects the certificate ends here, before its path is read, so it leaves no
  // entry in requests().
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    return;
  }
  std::string request;
  char buffer[4096];
  // Only the head is waited for, up to its blank line. The size is checked before each read, so
  // the text can pass 65536 by less than one buffer.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // For "GET /feed HTTP/1.1" the spaces are at 3 and 9, so the path is the 5 characters from 4. A
  // request without a space is recorded as an empty path.
  const auto first_space = request.find(' ');
  const auto second_space = request.find(' ', first_space + 1);
  const std::string path = first_space == std::string::npos
                               ? std::string()
                               : request.substr(first_space + 1, second_space - first_space - 1);
  HttpAnswer answer{404, {}, "not found", std::nullopt};
  {
    std::lock_guard lock(mu_);
    requests_.push_back(path);
    // Copying the answer lets the lock go before the slow sending starts, so route() and
    // requests() do not wait for a client.
    if (auto it = routes_.find(path); it != routes_.end()) answer = it->second;
  }
  std::string head =
      "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_of(answer.status) + "\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  // The length stated is that of the full body even when cut_after shortens it: a body of 10 cut
  // after 4 announces 10 and sends 4, which the client sees as a broken transfer.
  if (answer.status != 204 && !answer.no_length)
    head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  std::string out = head;
  std::string rest;
  if (answer.status != 204) {
    std::string body = answer.body.substr(0, answer.cut_after.value_or(answer.body.size()));
    (answer.trickle ? rest : out) += body;
  }
  auto send = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      const int n = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  bool sending = send(out);
  // rest holds bytes only when trickle is set, so the dereference below has a value. The pause
  // comes before each byte, the first included, in 10 ms slices so that a stop or a close is
  // noticed early.
  for (std::size_t i = 0; sending && i < rest.size() && !stopping_; ++i) {
    const auto until = std::chrono::steady_clock::now() + *answer.trickle;
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
      // The client says nothing more after its request: a readable socket is its close (or its
      // TLS close alert), and the trickle ends.
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        sending = false;
        break;
      }
    }
    sending = sending && send(std::string_view(rest).substr(i, 1));
  }
  // A cut answer ends without a TLS close, as a dropped connection would.
  if (!answer.cut_after) SSL_shutdown(ssl);
  SSL_free(ssl);
}

}  // namespace quarvel::testing
