#pragma once
// A real mosquitto broker for tests and benchmarks: started on a free
// loopback TCP port with a configuration file of its own in a temporary
// folder, stopped (or killed) and started again on the same port. Optional
// password authentication and TLS with certificates made here by openssl.
// Also a subscriber on libmosquitto's own network thread that keeps every
// message it receives.

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/free_udp_port.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fbg::test {

inline bool TcpPortAccepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Runs a program with arguments, waits, returns its exit status (-1: failed).
inline int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline constexpr char kMosquittoPath[] = "/usr/sbin/mosquitto";
inline bool MosquittoInstalled() { return ::access(kMosquittoPath, X_OK) == 0; }

struct BrokerOptions {
  std::string user;  // with password: password authentication, no anonymous
  std::string password;
  bool tls = false;  // certificates made in the broker's folder
  // The names the broker's certificate is made out to.
  std::string certificateNames = "IP:127.0.0.1,DNS:localhost";
  // Sessions and queued messages saved every second and at a stop, so that
  // a persistent subscriber survives a broker killed and started again.
  bool persistent = false;
};

class MosquittoBroker {
 public:
  explicit MosquittoBroker(BrokerOptions options = {}) : options_(std::move(options)) {
    port_ = FreeTcpPort();
    const auto conf = dir_ / "mosquitto.conf";
    std::ofstream out(conf);
    out << "listener " << port_ << " 127.0.0.1\n"
        << (options_.persistent ? "persistence true\nautosave_interval 1\npersistence_location " +
                                      (dir_.path() / "").string() + "\n"
                                : std::string("persistence false\n"))
        << "max_queued_messages 0\n"
        << "max_inflight_messages 0\n"
        << "log_dest stderr\n"
        << "log_type error\n";
    // Started as root, the broker would switch to its own user, which can
    // read neither the test's key files nor write its folder.
    if (::geteuid() == 0) out << "user root\n";
    if (!options_.user.empty()) {
      const auto pw = dir_ / "passwd";
      RunProgram({"mosquitto_passwd", "-b", "-c", pw.string(), options_.user, options_.password});
      out << "allow_anonymous false\npassword_file " << pw.string() << "\n";
    } else {
      out << "allow_anonymous true\n";
    }
    if (options_.tls) {
      MakeCertificates();
      out << "cafile " << (dir_ / "ca.crt").string() << "\n"
          << "certfile " << (dir_ / "server.crt").string() << "\n"
          << "keyfile " << (dir_ / "server.key").string() << "\n";
    }
    out.close();
    conf_ = conf.string();
  }
  ~MosquittoBroker() { Stop(); }

  // Starts the broker and waits until its port accepts connections.
  bool Start() {
    if (pid_ > 0) return true;
    std::vector<char*> argv{const_cast<char*>(kMosquittoPath), const_cast<char*>("-c"),
                            conf_.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string log = (dir_ / "broker.log").string();
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int rc = posix_spawn(&pid_, kMosquittoPath, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = 0;
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (TcpPortAccepts(port_)) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  void Kill() { Stop(SIGKILL); }

  int port() const { return port_; }
  std::string Url() const {
    return std::string(options_.tls ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(port_);
  }
  std::filesystem::path CaFile() const { return dir_ / "ca.crt"; }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  void MakeCertificates() {
    const auto p = [this](const char* name) { return (dir_ / name).string(); };
    RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                "/CN=test-ca", "-keyout", p("ca.key"), "-out", p("ca.crt")});
    RunProgram({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                "-keyout", p("server.key"), "-out", p("server.csr")});
    std::ofstream(p("ext.cnf")) << "subjectAltName=" << options_.certificateNames << "\n";
    RunProgram({"openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.crt"), "-CAkey",
                p("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", p("ext.cnf"), "-out",
                p("server.crt")});
  }

  BrokerOptions options_;
  TempDir dir_;
  std::string conf_;
  int port_ = 0;
  pid_t pid_ = 0;
};

// A subscriber that keeps every message of one topic filter (QoS 1).
class MqttSubscriber {
 public:
  struct Message {
    std::string topic;
    std::string payload;
    bool retained;
  };

  // clientId non-empty: a persistent session (messages queued while away).
  explicit MqttSubscriber(const std::string& clientId = {}) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), clientId.empty(), this);
    mosquitto_message_callback_set(mosq_, &MqttSubscriber::OnMessage);
    mosquitto_connect_callback_set(mosq_, &MqttSubscriber::OnConnect);
  }
  ~MqttSubscriber() {
    mosquitto_disconnect(mosq_);
    // Not forced: a cancelled loop thread may leave the client's mutex locked.
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }

  // Connects and subscribes; the subscription is made again after every
  // reconnection. true once the first subscription is acknowledged.
  bool Connect(int port, const std::string& filter, const std::string& user = {},
               const std::string& password = {}, const std::string& caFile = {}) {
    filter_ = filter;
    if (!user.empty()) mosquitto_username_pw_set(mosq_, user.c_str(), password.c_str());
    if (!caFile.empty())
      mosquitto_tls_set(mosq_, caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    mosquitto_subscribe_callback_set(mosq_, &MqttSubscriber::OnSubscribe);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return false;
    mosquitto_loop_start(mosq_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!subscribed_.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return subscribed_.load();
  }

  std::vector<Message> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  size_t Count() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
  }
  uint64_t Bytes() const { return bytes_.load(); }

  // Waits until at least n messages arrived (or timeout).
  bool WaitFor(size_t n, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Count() < n) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  static void OnConnect(struct mosquitto* m, void* self, int rc) {
    if (rc == 0)
      mosquitto_subscribe(m, nullptr, static_cast<MqttSubscriber*>(self)->filter_.c_str(), 1);
  }
  static void OnSubscribe(struct mosquitto*, void* self, int, int, const int*) {
    static_cast<MqttSubscriber*>(self)->subscribed_.store(true);
  }
  static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* m) {
    auto* s = static_cast<MqttSubscriber*>(self);
    std::lock_guard lock(s->mutex_);
    s->messages_.push_back(
        {m->topic,
         std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)),
         m->retain});
    s->bytes_.fetch_add(static_cast<uint64_t>(m->payloadlen));
  }

  struct mosquitto* mosq_ = nullptr;
  std::string filter_;
  std::atomic<bool> subscribed_{false};
  std::atomic<uint64_t> bytes_{0};
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
};

}  // namespace fbg::test
