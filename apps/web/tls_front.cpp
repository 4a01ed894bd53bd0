/*
 * Terminates TLS for the web server. Start loads the certificate and key into one OpenSSL context,
 * listens on the public IPv4 address and starts the acceptor thread. AcceptLoop takes each
 * connection, turns it away past kMaxTlsConnections, and gives it a thread running Carry. Carry
 * completes the handshake, opens a plain connection to innerPort_ on loopback and copies bytes
 * both ways until either side ends. open_ counts the carrying threads, and the acceptor joins
 * finished entries of connections_. Stop joins the acceptor, then every connection, and frees the
 * context last because Carry builds its SSL objects from it.
 */
#include "apps/web/tls_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/thread_name.h"

namespace fbg::webapp {
namespace {

// Each Carry holds two such buffers on its own stack, 32 KiB per connection; at the 200-connection
// limit that is 6,400 KiB.
constexpr size_t kBufferBytes = 16 * 1024;
// How often a waiting thread looks whether it is to stop.
constexpr int kPollMs = 100;
constexpr auto kHandshakeTime = std::chrono::seconds(10);

std::string OpenSslError() {
  // Takes the oldest error in this thread's OpenSSL queue; an empty queue gives the fallback text.
  const unsigned long e = ERR_get_error();
  const char* reason = e != 0 ? ERR_reason_error_string(e) : nullptr;
  return reason != nullptr ? reason : "unknown reason";
}

void NonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The poll events an SSL call waiting on `error` needs; 0 for the end.
short WaitFor(SSL* ssl, int result) {
  // WANT_READ and WANT_WRITE mean the call can be retried once the socket is ready. A closed TLS
  // session, a system error or a protocol error all give 0, which every caller treats as the end
  // of the connection.
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
      return POLLIN;
    case SSL_ERROR_WANT_WRITE:
      return POLLOUT;
    default:
      return 0;
  }
}

}  // namespace

TlsFront::~TlsFront() { Stop(); }

Status TlsFront::Start(const std::string& address, uint16_t port, const std::string& certFile,
                       const std::string& keyFile, uint16_t innerPort) {
  innerPort_ = innerPort;
  context_ = SSL_CTX_new(TLS_server_method());
  if (context_ == nullptr) return Fail("cannot set up TLS: " + OpenSslError());
  // TLS 1.2 is the lowest version accepted. Partial writes let SSL_write return after sending only
  // part of the buffer, and Carry tracks the rest with clientSent.
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(context_, certFile.c_str()) != 1) {
    return Fail("--cert: " + certFile + ": " + OpenSslError());
  }
  if (SSL_CTX_use_PrivateKey_file(context_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    return Fail("--key: " + keyFile + ": " + OpenSslError());
  }
  // Loading the certificate and the key each succeed even for a mismatched pair, so the pairing is
  // checked on its own here.
  if (SSL_CTX_check_private_key(context_) != 1) {
    return Fail("--key: " + keyFile + " is not the key of " + certFile);
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, SOMAXCONN) != 0) {
    return Fail(std::string(std::strerror(errno)));
  }
  // The acceptor starts only once the socket listens, so early connections wait in the backlog
  // rather than being refused.
  acceptor_ = std::jthread([this](std::stop_token stop) { AcceptLoop(stop); });
  return Done();
}

void TlsFront::Stop() {
  // The acceptor is joined first, because until then it may add to or prune connections_. After
  // the join, this thread owns the list alone.
  if (acceptor_.joinable()) {
    acceptor_.request_stop();
    acceptor_.join();
  }
  // Every thread is asked to stop before any is joined, so their waits of up to kPollMs each run
  // out together instead of one after another.
  for (Connection& c : connections_) c.thread.request_stop();
  connections_.clear();  // joins each
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
  // Freed only after every Carry has ended, since each one built its SSL object from this context.
  if (context_ != nullptr) SSL_CTX_free(context_);
  context_ = nullptr;
}

void TlsFront::AcceptLoop(std::stop_token stop) {
  NameThisThread(kTlsAcceptThreadName);
  while (!stop.stop_requested()) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms timeout bounds how long a stop request goes unseen; a timeout or a poll error
    // just loops.
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Over the limit, the socket is closed before any TLS is spoken, so the browser sees a dropped
    // connection.
    if (open_.load() >= kMaxTlsConnections) {
      ::close(client);
      continue;
    }
    open_.fetch_add(1);
    // Threads of connections that ended are joined here.
    connections_.remove_if([](const Connection& c) { return c.finished.load(); });
    Connection& c = connections_.emplace_back();
    // c stays valid because list nodes do not move when other nodes are erased. The flag is set
    // only after Carry has closed its sockets and freed its SSL object.
    c.thread = std::jthread([this, client, &c](std::stop_token s) {
      Carry(client, s);
      c.finished.store(true);
    });
  }
}

void TlsFront::Carry(int client, std::stop_token stop) {
  NameThisThread(kTlsAcceptThreadName);
  const int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // With the socket non-blocking, SSL calls return WANT_READ or WANT_WRITE instead of waiting, so
  // one thread can serve both directions.
  NonBlocking(client);
  SSL* ssl = SSL_new(context_);
  int inner = -1;
  bool ok = ssl != nullptr && SSL_set_fd(ssl, client) == 1;
  // The handshake, within its time.
  const auto until = std::chrono::steady_clock::now() + kHandshakeTime;
  // Each unfinished SSL_accept waits up to kPollMs for the event it asked for. A failed handshake,
  // a stop request or more than kHandshakeTime ends the connection.
  while (ok) {
    const int r = SSL_accept(ssl);
    if (r == 1) break;
    const short events = WaitFor(ssl, r);
    if (events == 0 || stop.stop_requested() || std::chrono::steady_clock::now() > until) {
      ok = false;
      break;
    }
    pollfd p{client, events, 0};
    ::poll(&p, 1, kPollMs);
  }
  if (ok) {
    // The connect to loopback is made while the socket still blocks; the socket becomes
    // non-blocking only after it succeeds.
    inner = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(innerPort_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = inner >= 0 && ::connect(inner, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok) {
      ::setsockopt(inner, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      NonBlocking(inner);
    }
  }
  // Each way at most one buffer in flight: read a side only when what came
  // from it has gone on.
  char toInner[kBufferBytes], toClient[kBufferBytes];
  size_t innerFill = 0, innerSent = 0, clientFill = 0, clientSent = 0;
  while (ok && !stop.stop_requested()) {
    bool moved = false;
    short clientEvents = 0, innerEvents = 0;
    if (innerFill == 0) {
      const int r = SSL_read(ssl, toInner, sizeof toInner);
      if (r > 0) {
        innerFill = static_cast<size_t>(r);
        innerSent = 0;
        moved = true;
      } else if (const short e = WaitFor(ssl, r); e != 0) {
        clientEvents |= e;
      } else {
        break;  // closed by the browser, or broken
      }
    }
    if (innerFill > 0) {
      const ssize_t n = ::send(inner, toInner + innerSent, innerFill - innerSent, MSG_NOSIGNAL);
      if (n > 0) {
        innerSent += static_cast<size_t>(n);
        if (innerSent == innerFill) innerFill = 0;
        moved = true;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        innerEvents |= POLLOUT;
      } else {
        break;
      }
    }
    if (clientFill == 0) {
      // recv returns 0 when the server closes its side, and that ends the loop like an error does.
      const ssize_t n = ::recv(inner, toClient, sizeof toClient, 0);
      if (n > 0) {
        clientFill = static_cast<size_t>(n);
        clientSent = 0;
        moved = true;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        innerEvents |= POLLIN;
      } else {
        break;  // the server closed the connection
      }
    }
    if (clientFill > 0) {
      // After a partial write, the rest is resent from clientSent. For example, if 10,000 of
      // 16,384 bytes went out, the next call sends the remaining 6,384.
      const int r =
          SSL_write(ssl, toClient + clientSent, static_cast<int>(clientFill - clientSent));
      if (r > 0) {
        clientSent += static_cast<size_t>(r);
        if (clientSent == clientFill) clientFill = 0;
        moved = true;
      } else if (const short e = WaitFor(ssl, r); e != 0) {
        clientEvents |= e;
      } else {
        break;
      }
    }
    // The loop goes round again without polling while anything moved; it polls only when every
    // step is waiting.
    if (moved) continue;
    // A socket with no events asked for still reports errors and hang-ups, and the timeout lets a
    // stop request be seen.
    pollfd p[2] = {{client, clientEvents, 0}, {inner, innerEvents, 0}};
    ::poll(p, 2, kPollMs);
  }
  if (ssl != nullptr) {
    // close_notify is sent only after a completed handshake.
    if (ok) SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  if (inner >= 0) ::close(inner);
  ::close(client);
  // Decremented last, after both sockets are closed, so the acceptor never counts a connection as
  // gone while its sockets are still open.
  open_.fetch_sub(1);
}

}  // namespace fbg::webapp
