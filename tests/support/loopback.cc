/*
 * Gives tests loopback ports that fail a client in different ways: no listener, no answer, or a
 * 401. All start from a socket bound to a port the system picks; whether it then listens, and
 * whether a thread accepts, decides which failure is seen. The 401 server handles its clients one
 * after another on its own thread.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quarvel::testing {
namespace {

// The caller owns the returned socket and must close it. A failed socket or bind aborts the whole
// test program.
int bound_socket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

int closed_loopback_port() {
  int port = 0;
  ::close(bound_socket(&port));
  return port;
}

SilentServer::SilentServer() {
  listener_ = bound_socket(&port_);
  if (::listen(listener_, 8) != 0) std::abort();
}

SilentServer::~SilentServer() { ::close(listener_); }

UnauthorizedHttpServer::UnauthorizedHttpServer() {
  listener_ = bound_socket(&port_);
  if (::listen(listener_, 8) != 0) std::abort();
  thread_ = std::thread([this] { serve(); });
}

UnauthorizedHttpServer::~UnauthorizedHttpServer() {
  // The flag is set before the shutdown, and the listener is closed only after the join, so the
  // thread never accepts on a descriptor that has been closed.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
  thread_.join();
  ::close(listener_);
}

void UnauthorizedHttpServer::serve() {
  while (!stopping_) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Any failed accept ends the thread, which is how the destructor's shutdown gets it out of the
    // loop.
    if (client < 0) return;
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(client, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    const std::string response =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"test\"\r\n"
        "Content-Length: 0\r\nConnection: close\r\n\r\n";
    [[maybe_unused]] auto written = ::write(client, response.data(), response.size());
    ::close(client);
  }
}

}  // namespace quarvel::testing
