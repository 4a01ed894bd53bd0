/*
 * Assembles the window's alarm chain: an evaluator fed from the tables, and a dispatcher on its
 * own thread. The dispatcher hands each event to a lazily opened log file, to the history and to
 * an optional publisher. Limits come from the config file or SetLimits and decide whether the
 * dispatcher watches at all. The log's path and any open or write problem are kept behind a mutex,
 * so the GUI thread can read them while the dispatcher writes.
 */
#include "ui/main_dialog/window_alarms.h"

#include <ctime>
#include <mutex>

#include "monitor/alarm_log.h"
#include "settings/config_batch.h"

namespace fbg::ui {

// The alarm log opened at the first event (on the dispatcher's thread).
class WindowAlarms::LazyLog final : public AlarmEventSink {
 public:
  explicit LazyLog(std::string folder) : folder_(std::move(folder)) {}

  void AlarmEventHappened(const AlarmEvent& event) override {
    // Events in state Event are not logged and do not open the file.
    if (event.state == AlarmState::Event) return;
    if (!tried_) {
      // Set before the attempt, so a failed open is not retried on later events.
      tried_ = true;
      std::string path = AlarmLogName(std::time(nullptr));
      if (!folder_.empty()) path = folder_ + "/" + path;
      const Status opened = log_.Open(path);
      std::lock_guard lock(mutex_);
      if (opened) {
        path_ = path;
      } else {
        problem_ = opened.Reason();
      }
    }
    log_.AlarmEventHappened(event);
    if (!log_.WriteProblem().empty()) {
      std::lock_guard lock(mutex_);
      // The first problem stays; later write problems do not replace an open failure or an earlier
      // write failure.
      if (problem_.empty()) problem_ = log_.WriteProblem();
    }
  }

  std::string Path() const {
    std::lock_guard lock(mutex_);
    return path_;
  }
  std::string Problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
  }

 private:
  const std::string folder_;
  AlarmLog log_;  // dispatcher's thread
  bool tried_ = false;
  mutable std::mutex mutex_;
  std::string path_;
  std::string problem_;
};

namespace {
std::vector<AlarmEventSink*> Sinks(AlarmEventSink* log, AlarmEventSink* history,
                                   AlarmEventSink* publisher) {
  std::vector<AlarmEventSink*> sinks{log, history};
  // The log always comes first and the history second; the publisher is added only when one is
  // given.
  if (publisher != nullptr) sinks.push_back(publisher);
  return sinks;
}
}  // namespace

WindowAlarms::WindowAlarms(const Tables& tables, std::string folder, AlarmEventSink* publisher)
    : evaluator_(tables),
      log_(std::make_unique<LazyLog>(std::move(folder))),
      dispatcher_(tables, evaluator_.Queue(), Sinks(log_.get(), &history_, publisher)) {
  dispatcher_.SetWatching(false);  // until limits are set
  dispatcher_.Start();
}

WindowAlarms::~WindowAlarms() { Stop(); }

void WindowAlarms::Stop() { dispatcher_.Stop(); }

std::vector<std::string> WindowAlarms::LoadLimits(const std::string& configPath) {
  LoadedAlarmLimits loaded = ReadAlarmLimits(ConfigBatch(configPath));
  SetLimits(loaded.limits);
  return std::move(loaded.problems);
}

void WindowAlarms::SetLimits(const AlarmLimits& limits) {
  limits_ = limits;
  limits_.Index();
  evaluator_.SetLimits(limits_);
  // Without limits (and without jumps to hand on) the dispatcher sleeps
  // long; new limits wake it before their first frame can make an event.
  dispatcher_.SetWatching(evaluator_.Watching());
}

int WindowAlarms::Raised() const {
  const AlarmDispatcher::Counts c = dispatcher_.GetCounts();
  return c.activeAlarms + c.activeWarnings;
}

std::string WindowAlarms::LogPath() const { return log_->Path(); }
std::string WindowAlarms::LogProblem() const { return log_->Problem(); }

}  // namespace fbg::ui
