#pragma once
// HTTPS for fbg-web: TLS (OpenSSL) on the public address, each connection
// carried over a plain connection to the HTTP server's own loopback port.
// civetweb's TLS cannot be used here: the Debian build of 1.15 loads
// OpenSSL by name at run time and calls SSL_get_peer_certificate, which
// OpenSSL 3 no longer exports, on the first TLS connection.
//
// One thread accepts; each connection has its own thread that moves at most
// one buffer each way at a time (a slow browser slows its own connection,
// and holds no more memory). Stop closes the listening socket and joins
// every thread. Start and Stop from one thread.

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <thread>

#include "core/result.h"

namespace fbg::webapp {

inline constexpr int kMaxTlsConnections = 200;
inline constexpr const char* kTlsAcceptThreadName = "fbg-web-tls";

class TlsFront {
 public:
  TlsFront() = default;
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // Fails naming the file that cannot be used, or the address with the
  // system's reason.
  Status Start(const std::string& address, uint16_t port, const std::string& certFile,
               const std::string& keyFile, uint16_t innerPort);
  void Stop();

 private:
  void AcceptLoop(std::stop_token stop);
  void Carry(int client, std::stop_token stop);

  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  uint16_t innerPort_ = 0;
  std::jthread acceptor_;
  struct Connection {
    std::atomic<bool> finished{false};
    std::jthread thread;
  };
  // The acceptor's own while it runs (it also drops the finished ones);
  // Stop's once it is joined.
  std::list<Connection> connections_;
  std::atomic<int> open_{0};
};

}  // namespace fbg::webapp
