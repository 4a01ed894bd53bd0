// fbg-web: every station on the broker in one browser page. Subscribes to
// what the recorders publish, keeps the station model, and serves the page,
// its JSON and its WebSocket until SIGINT or SIGTERM.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>

#include "apps/web/auth_file.h"
#include "apps/web/http_server.h"
#include "apps/web/web_options.h"
#include "cli/command_line.h"
#include "web/broker_subscriber.h"
#include "web/station_model.h"

namespace {

using namespace fbg;
using namespace fbg::webapp;

// How often stations are looked at for --forget.
constexpr int kForgetCheckSeconds = 1;

// Wall-clock milliseconds since the Unix epoch, the time Forget judges silence by; a step of the
// system clock moves it too.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::mutex gErrMutex;
// The mutex keeps lines from the main thread and from the subscriber, which is also handed this
// function, from interleaving.
void Say(const std::string& line) {
  std::lock_guard lock(gErrMutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

int HashPassword(const std::string& user) {
  std::string password;
  // The read fails only when not one character could be read. A last line without a newline still
  // counts, and an empty first line goes on as an empty password.
  if (!std::getline(std::cin, password) && password.empty()) {
    Say("fbg-web: --hash-password: no password on standard input");
    return kExitFailure;
  }
  // Drops the carriage return of a CRLF line, so "secret\r\n" hashes as "secret".
  if (!password.empty() && password.back() == '\r') password.pop_back();
  const Result<std::string> line = HashPasswordLine(user, password);
  if (!line) {
    Say("fbg-web: " + line.Reason());
    return kExitFailure;
  }
  std::printf("%s\n", line->c_str());
  return kExitOk;
}

int Serve(const WebOptions& options) {
  // The broker options and the password file are checked before any socket or thread exists, so a
  // bad option fails with nothing to undo.
  Result<BrokerConnection> broker = ResolveBrokerOptions(options.broker);
  if (!broker) {
    Say("fbg-web: " + broker.Reason());
    return kExitFailure;
  }
  std::optional<AuthFile> auth;
  if (!options.authFile.empty()) {
    Result<AuthFile> loaded = AuthFile::Load(options.authFile);
    if (!loaded) {
      Say("fbg-web: " + loaded.Reason());
      return kExitFailure;
    }
    auth.emplace(std::move(*loaded));
  }

  // The signals are taken by this thread alone: blocked before any thread
  // starts, waited for below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads started later inherit this mask, so SIGINT and SIGTERM stay pending until sigtimedwait
  // takes them below. Ignoring SIGPIPE makes a write to a closed socket return an error instead of
  // ending the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // The model is declared first so it outlives the server and the subscriber, which both keep a
  // reference to it. The server starts before the subscriber, so an address already in use fails
  // before the broker is contacted.
  web::StationModel model(options.root, options.forgetMs);
  HttpServer server(model);
  if (const Status started = server.Start(options, std::move(auth)); !started) {
    Say("fbg-web: " + started.Reason());
    return kExitFailure;
  }
  web::BrokerSubscriber subscriber(model, options.root, &Say);
  if (const Status started = subscriber.Start(*broker); !started) {
    Say("fbg-web: " + started.Reason());
    // The server's threads already run, so the server is stopped before returning.
    server.Stop();
    return kExitFailure;
  }
  Say(std::string("fbg-web: serving ") + (options.certFile.empty() ? "http" : "https") + "://" +
      options.listenAddress + ":" + std::to_string(options.listenPort) + "/ (stations under " +
      options.root + "/+, page " +
      (server.PageDir().empty() ? std::string("not installed: a placeholder") : server.PageDir()) +
      ")");

  const timespec wait{kForgetCheckSeconds, 0};
  for (;;) {
    // sigtimedwait returns -1 after each one-second wait without a signal, and every such turn
    // runs Forget with the current time.
    const int sig = sigtimedwait(&signals, nullptr, &wait);
    if (sig == SIGINT || sig == SIGTERM) break;
    model.Forget(NowMs());
  }
  // The clients first (their feeds read the model), then the broker's thread.
  server.Stop();
  subscriber.Stop();
  // Read after both are stopped, so no thread changes the counts any more.
  const web::ModelCounts counts = model.Counts();
  Say("fbg-web: " + std::to_string(counts.messages) + " messages taken, " +
      std::to_string(counts.refused) + " not read as a recorder's, " +
      std::to_string(counts.stationsRefused) + " of stations not taken, " +
      std::to_string(model.StationCount()) + " stations at the end");
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  WebOptions options;
  const Result<ParseStatus> parsed = ParseWebOptions(argc, argv, options);
  if (!parsed) {
    std::fprintf(stderr, "fbg-web: %s\nTry 'fbg-web --help'.\n", parsed.Reason().c_str());
    return kExitBadArguments;
  }
  // Help, version and hashing all return before Serve, so none of them needs a broker.
  switch (*parsed) {
    case ParseStatus::Help:
      std::fputs(HelpText().c_str(), stdout);
      return kExitOk;
    case ParseStatus::Version:
      std::fputs(cli::VersionText("fbg-web").c_str(), stdout);
      return kExitOk;
    case ParseStatus::HashPassword:
      return HashPassword(options.hashUser);
    case ParseStatus::Run:
      break;
  }
  return Serve(options);
}
