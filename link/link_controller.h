#pragma once
// The link's life as the window (or the headless recorder) drives it: button
// 1017 "打开"/"关闭", the receive worker thread, the serial device commands and
// the clean-up when the window goes.
//
// Threads: every member function is for ONE controlling thread (the window
// thread), except State() and Phase(), which any thread may read. The worker
// runs on a std::thread owned here (named "fbg-receive"); it owns its port or socket and closes it
// itself. Close() and OnDestroy() return only after the worker has ended
// (within about 50 ms), so the caller may then close whatever the worker wrote
// to (the change log, through the PeakObserver) without a race.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/decode_context.h"
#include "core/message_sink.h"
#include "core/tables.h"
#include "link/device_command.h"
#include "link/link_request.h"
#include "link/link_state.h"
#include "link/serial_port_registry.h"

namespace fbg {

enum class LinkPhase {
  Closed,   // no worker, or the last one failed to open and ended
  Opening,  // a worker is opening the port or socket
  Open,     // ReceiveRunning is 1
};

enum class ToggleOutcome {
  Started,  // a worker was started; LinkOpened or a status text will follow
  Refused,  // nothing started; show messageBox (OK only)
  Busy,     // a worker is still opening: nothing started (second "打开")
  Closed,   // the link was open and is now closed, its worker joined; the
            // window stops its refresh timer, sets "打开" and enables 1016,
            // 1054, 1055, 1058 and 1042
};

struct ToggleResult {
  ToggleOutcome outcome = ToggleOutcome::Refused;
  std::string messageBox;  // "请选择串口号." or "请输入端口号." when Refused
};

class LinkController {
 public:
  // tables, sink and observer (may be null) must outlive the controller.
  LinkController(Tables& tables, MessageSink& sink, PeakObserver* observer = nullptr);
  ~LinkController();  // stops and joins a running worker
  LinkController(const LinkController&) = delete;
  LinkController& operator=(const LinkController&) = delete;

  // Told after every decoded frame from the next opening on, after those
  // added before. It must outlive the link's worker: close the link before
  // destroying it.
  void AddFrameObserver(FrameObserver& observer) { frameObservers_.push_back(&observer); }

  // Button 1017: Close() when the link is open, else Open(request).
  ToggleResult ToggleLink(const LinkRequest& request);

  // Checks the request (message-box texts), sets ComPortIndex, ProtocolVersion
  // (tables), BaudRate and LinkKind (tables), and starts a worker. Busy while a
  // worker is opening or running.
  ToggleResult Open(const LinkRequest& request);

  // Stop sequence: ReceiveRunning = 0, then join the worker, which closes its
  // port or socket. Returns Closed if a link was open, else Refused with no
  // message (nothing to close). Safe to call in any phase, also twice.
  ToggleOutcome Close();

  // The window's destruction: stops and joins the worker whatever its phase.
  // Afterwards no thread of the link runs; close the recording file and the
  // change log only after this returns.
  void OnDestroy();

  // Buttons 1052/1062: writes the command when a serial port is open. The
  // caller applies the graph range when setSpectrumGraphRange is set.
  DeviceCommandResult SendDeviceCommand(DeviceCommand command);

  LinkPhase Phase() const;  // any thread
  LinkState& State() { return state_; }
  const LinkState& State() const { return state_; }

  // Index of the chosen name in the port box at the last serial open attempt,
  // -1 when none (settings key "COM").
  int32_t ComPortIndex() const { return comPortIndex_; }
  uint32_t BaudRate() const { return baudRate_; }

 private:
  void JoinFinishedWorker();

  Tables& tables_;
  MessageSink& sink_;
  PeakObserver* observer_;
  std::vector<FrameObserver*> frameObservers_;
  LinkState state_;
  SerialPortRegistry serialRegistry_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> workerDone_{true};
  std::thread worker_;
  int32_t comPortIndex_ = -1;
  uint32_t baudRate_ = kDefaultBaudRate;
};

}  // namespace fbg
