#pragma once
// Watches every assigned wavelength for a jump: when JumpMonitorOn is set and
// |new - previous| is strictly above JumpThreshold (converted to float), the
// event goes to the change log: the sample two before (when the row holds
// it), the previous one and the new one, oldest first, then an empty line.
// The first sample after a reset is never tested. Both flags are read afresh
// from tables.modes for every sample it is asked about; the decoder asks
// about a channel's peaks only when Watching() said yes for that channel.
//
// Threads: CheckJump runs on the receive worker (AssignPeak calls it through
// PeakObserver). ChangeLogName/ChangeLogPath may be read from any thread.
// Close (or the destructor) only after the receive worker has been joined:
// the monitor owns the change log stream and must not close it under a row
// being written.

#include <string>

#include "core/decode_context.h"
#include "core/message_sink.h"
#include "core/tables.h"
#include "monitor/alarm_evaluator.h"
#include "monitor/change_log.h"

namespace fbg {

class JumpMonitor final : public PeakObserver {
 public:
  // The tables and the sink must outlive the monitor. directory and clock as
  // for ChangeLog (empty directory = the current directory when the log
  // opens).
  JumpMonitor(const Tables& tables, MessageSink& sink, std::string directory = {},
              LocalClock clock = CurrentLocalTime);

  // hasStep/step: as computed by the history append (new minus previous).
  // Reads the samples through tables.trend.Row(slot), never outside the row.
  void CheckJump(int channel, int sensor, bool hasStep, float step) override;
  // JumpMonitorOn as it is now.
  bool Watching() const override {
    return tables_.modes.JumpMonitorOn.load(std::memory_order_relaxed) != 0;
  }

  // Every jump also goes to the alarm events (level JUMP) of this
  // evaluator; null for none. Set before the link opens.
  void SendJumpsTo(AlarmEvaluator* alarms) { alarms_ = alarms; }

  std::string ChangeLogName() const { return log_.ChangeLogName(); }
  std::string ChangeLogPath() const { return log_.ChangeLogPath(); }
  bool ChangeLogFailed() const { return log_.Failed(); }

  // Closes the change log; see ChangeLog::Close.
  bool Close() { return log_.Close(); }

 private:
  const Tables& tables_;
  ChangeLog log_;
  AlarmEvaluator* alarms_ = nullptr;
};

}  // namespace fbg
