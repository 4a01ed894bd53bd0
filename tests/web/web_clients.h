/*
 * Gives tests two ways to reach a server on loopback. HttpRequest sends a single request with
 * Connection: close and reads until the peer closes, the deadline passes or poll fails; it then
 * splits the reply into status, headers and body, and HttpGet builds the GET line for it.
 * WebSocketClient wraps a civetweb client connection. The library calls OnData on its own thread
 * for every frame; OnData passes text frames to the OnEach callback and, while keeping is on,
 * stores them with their arrival time under the mutex. Messages and WaitFor read that list under
 * the same mutex from the test's thread.
 */
#pragma once
// The clients the fbg-web tests and benchmark talk to it with: a plain
// HTTP/1.1 GET over a socket (its status, headers and body), and a WebSocket
// client (civetweb's, from Debian's libcivetweb) that keeps every text
// message it receives with the time it arrived.

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace fbg::test {

struct HttpAnswer {
  int status = 0;
  std::string headers;
  std::string body;
};

// request: the request line and headers without the final blank line, e.g.
// "GET /api/stations HTTP/1.1\r\nAuthorization: Basic ...".
inline HttpAnswer HttpRequest(int port, const std::string& request,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // A zero status with empty strings means no usable answer: the connect failed, the send was
  // short, or no header end arrived.
  HttpAnswer answer;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return answer;
  }
  // Completes the header block and ends it with the blank line. Connection: close makes the server
  // close the socket, so recv returns 0 and the read loop ends.
  const std::string text = request + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    return answer;
  }
  std::string all;
  // One deadline covers the whole read. The wait left is worked out again on each pass, so the
  // total wait never goes past the timeout.
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // A poll timeout, a poll error or a spent deadline all stop reading and keep whatever has
    // arrived.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    all.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  const size_t end = all.find("\r\n\r\n");
  // Twelve bytes is the length of a status line such as "HTTP/1.1 200". A reply without a blank
  // line after its headers is dropped whole.
  if (end == std::string::npos || all.size() < 12) return answer;
  // The code starts at offset 9, just past "HTTP/1.1 ", so "HTTP/1.1 404 Not Found" gives 404. The
  // body is everything after the blank line, taken as it arrived.
  answer.status = std::atoi(all.c_str() + 9);
  answer.headers = all.substr(0, end);
  answer.body = all.substr(end + 4);
  return answer;
}

inline HttpAnswer HttpGet(int port, const std::string& path, const std::string& headers = {}) {
  // Extra headers are joined with CRLF. Empty headers leave only the request line.
  return HttpRequest(port, "GET " + path + " HTTP/1.1" + (headers.empty() ? "" : "\r\n" + headers));
}

class WebSocketClient {
 public:
  struct Message {
    std::chrono::steady_clock::time_point arrived;
    std::string text;
  };

  ~WebSocketClient() { Close(); }

  // Passes this as user data so the static callbacks reach this object. The error text is thrown
  // away, and only a null connection reports a failure.
  bool Connect(int port, const char* path = "/ws") {
    char error[256] = {};
    connection_ =
        mg_connect_websocket_client("127.0.0.1", port, 0, error, sizeof error, path, nullptr,
                                    &WebSocketClient::OnData, &WebSocketClient::OnClose, this);
    return connection_ != nullptr;
  }
  // Clearing the pointer lets Close run twice, once by hand and again from the destructor.
  void Close() {
    if (connection_ != nullptr) {
      mg_close_connection(connection_);
      connection_ = nullptr;
    }
  }
  bool Send(const std::string& text) {
    return mg_websocket_client_write(connection_, MG_WEBSOCKET_OPCODE_TEXT, text.data(),
                                     text.size()) > 0;
  }
  // Returns a copy, so the caller can look through it while OnData goes on appending.
  std::vector<Message> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Called for each message on the client's thread (before it is kept).
  void OnEach(std::function<void(const std::string&)> f) { onEach_ = std::move(f); }
  // When false, OnData still calls the OnEach callback but stores nothing, so Messages and WaitFor
  // see no new text.
  void KeepMessages(bool keep) { keep_ = keep; }
  // Waits until a message holds part; true when one does.
  bool WaitFor(const std::string& part, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        for (const Message& m : messages_) {
          if (m.text.find(part) != std::string::npos) return true;
        }
      }
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  static int OnData(mg_connection*, int bits, char* data, size_t length, void* self) {
    auto* c = static_cast<WebSocketClient*>(self);
    // The low four bits of the first byte hold the opcode, so binary and control frames are
    // skipped. Returning 1 keeps the civetweb connection open.
    if ((bits & 0x0F) != MG_WEBSOCKET_OPCODE_TEXT) return 1;
    std::string text(data, length);
    // The callback runs before the mutex is taken, so it may call Messages without deadlocking.
    if (c->onEach_) c->onEach_(text);
    if (c->keep_) {
      std::lock_guard lock(c->mutex_);
      c->messages_.push_back({std::chrono::steady_clock::now(), std::move(text)});
    }
    return 1;
  }
  // Does nothing on close, so connection_ keeps its value until Close is called.
  static void OnClose(const mg_connection*, void*) {}

  mg_connection* connection_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  std::function<void(const std::string&)> onEach_;
  bool keep_ = true;
};

}  // namespace fbg::test
