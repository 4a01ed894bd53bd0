/*
 * Runs the link's receive worker on its own thread. Open checks the request, stores the protocol
 * version and link kind in the shared tables, moves a LinkParams into a new std::thread running
 * ReceiveWorker, and returns at once. Close raises stop_, clears ReceiveRunning and joins. Phase
 * is read from two atomics: workerDone_, set by the thread as it ends, and ReceiveRunning, which
 * is 1 once the link is open. A finished worker must be joined before worker_ is assigned again.
 */
#include "link/link_controller.h"

#include "core/protocol.h"
#include "core/thread_name.h"
#include "link/link_params.h"
#include "link/receive_worker.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Bounds Open's check of baudIndex against kBaudRates.
constexpr int32_t kBaudChoices = static_cast<int32_t>(std::size(kBaudRates));

}  // namespace

LinkController::LinkController(Tables& tables, MessageSink& sink, PeakObserver* observer)
    : tables_(tables), sink_(sink), observer_(observer) {}

LinkController::~LinkController() { OnDestroy(); }

LinkPhase LinkController::Phase() const {
  // workerDone_ starts true, so a controller that never opened reads Closed.
  if (workerDone_.load(std::memory_order_acquire)) return LinkPhase::Closed;
  return state_.ReceiveRunning.load(kRelaxed) == 1 ? LinkPhase::Open : LinkPhase::Opening;
}

void LinkController::JoinFinishedWorker() {
  // Joins only a thread that has already ended, so this never blocks; the join is what lets a
  // failed open be retried.
  if (worker_.joinable() && workerDone_.load(std::memory_order_acquire)) worker_.join();
}

ToggleResult LinkController::ToggleLink(const LinkRequest& request) {
  // While a worker is still opening, ReceiveRunning is 0, so this goes to Open, which answers
  // Busy.
  if (state_.ReceiveRunning.load(kRelaxed) != 0) return {Close(), {}};
  return Open(request);
}

ToggleResult LinkController::Open(const LinkRequest& request) {
  JoinFinishedWorker();
  // Still joinable after the join attempt means the worker has not ended.
  if (worker_.joinable()) return {ToggleOutcome::Busy, {}};

  const bool serial = request.linkKind == kLinkSerial;
  std::string serialPath;
  int32_t udpPort = 0;
  if (serial) {
    serialPath = SerialPathFromText(request.portText);
    if (serialPath.empty()) {
      comPortIndex_ = -1;
      return {ToggleOutcome::Refused, std::string(kChooseSerialPortText)};
    }
    comPortIndex_ = request.portIndex;
  } else {
    const std::optional<int32_t> port = ParseUdpPort(request.udpPortText);
    if (!port) return {ToggleOutcome::Refused, std::string(kEnterPortText)};
    udpPort = *port;
  }
  // An unknown protocol index keeps the previous version.
  if (ProtocolById(request.protocolIndex) != nullptr) {
    tables_.modes.ProtocolVersion.store(request.protocolIndex, kRelaxed);
  }
  // An out-of-range index keeps the last rate, at first kDefaultBaudRate.
  if (request.baudIndex >= 0 && request.baudIndex < kBaudChoices) {
    baudRate_ = kBaudRates[request.baudIndex];
  }
  tables_.modes.LinkKind.store(serial ? kLinkSerial : kLinkUdp, kRelaxed);

  LinkParams params{.tables = tables_,
                    .sink = sink_,
                    .observer = observer_,
                    .frameObservers = frameObservers_,
                    .state = state_,
                    .serialRegistry = &serialRegistry_,
                    .linkKind = serial ? kLinkSerial : kLinkUdp,
                    .serialPath = std::move(serialPath),
                    .baudRate = baudRate_,
                    .receivePort = udpPort,
                    .ipText = request.ipText};

  // Reset before the thread starts, so a stop left by an earlier Close cannot end the new worker,
  // and Phase reads Opening rather than Closed.
  stop_.store(false, std::memory_order_release);
  state_.ReceiveRunning.store(0, kRelaxed);
  workerDone_.store(false, std::memory_order_release);
  // The lambda captures this, so the controller must outlive the thread; the destructor joins it.
  worker_ = std::thread([this, params = std::move(params)] {
    NameThisThread(kReceiveThreadName);
    ReceiveWorker(params, stop_);
    // The release pairs with the acquire loads in Phase and JoinFinishedWorker.
    workerDone_.store(true, std::memory_order_release);
  });
  return {ToggleOutcome::Started, {}};
}

ToggleOutcome LinkController::Close() {
  if (!worker_.joinable()) return ToggleOutcome::Refused;
  const bool wasOpen = state_.ReceiveRunning.load(kRelaxed) != 0;
  // stop_ also reaches a worker that is still opening and would otherwise set
  // ReceiveRunning back to 1 after we cleared it.
  stop_.store(true, std::memory_order_release);
  state_.ReceiveRunning.store(0, kRelaxed);
  worker_.join();
  // Cleared again after the join, in case the worker set it to 1 before it saw stop_.
  state_.ReceiveRunning.store(0, kRelaxed);
  return wasOpen ? ToggleOutcome::Closed : ToggleOutcome::Refused;
}

void LinkController::OnDestroy() { (void)Close(); }

DeviceCommandResult LinkController::SendDeviceCommand(DeviceCommand command) {
  DeviceCommandResult result;
  result.sentToPort = serialRegistry_.Write(CommandBytes(command));
  // The graph range applies only to a spectrum command that reached an open port.
  result.setSpectrumGraphRange = result.sentToPort && command == DeviceCommand::SpectrumMode;
  return result;
}

}  // namespace fbg
