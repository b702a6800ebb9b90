// Loopback endpoints for remote failures without a network: a port nobody listens on, and a tiny
// HTTP server that answers every request with 401 (a remote that wants a login).
#pragma once

#include <atomic>
#include <thread>

namespace quarvel::testing {

// A loopback TCP port that was free a moment ago and has no listener.
int closed_loopback_port();

// A loopback port that takes connections (the system completes them) and never answers: a remote
// that hangs.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
};

class UnauthorizedHttpServer {
 public:
  UnauthorizedHttpServer();
  ~UnauthorizedHttpServer();
  UnauthorizedHttpServer(const UnauthorizedHttpServer&) = delete;
  UnauthorizedHttpServer& operator=(const UnauthorizedHttpServer&) = delete;
  int port() const { return port_; }

 private:
  void serve();
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quarvel::testing
