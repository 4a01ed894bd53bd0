#include "link/receive_worker.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "core/frame_reassembly.h"
#include "link/link_request.h"
#include "link/reopen_schedule.h"
#include "link/serial_port.h"
#include "link/serial_port_registry.h"
#include "link/status_texts.h"
#include "link/udp_link.h"

namespace fbg {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr int kReadWaitMs = 50;  // longest wait of one read: bounds the stop latency
constexpr auto kStopCheckInterval = std::chrono::milliseconds(kReadWaitMs);
constexpr auto kForeignReportInterval = std::chrono::seconds(1);
constexpr auto kSystemDropsReportInterval = std::chrono::seconds(1);
// Reads between two questions to the socket for its drop count: one system
// call in this many reads costs little, and keeps the count current within
// a fraction of a second while a full buffer is being drained.
constexpr uint32_t kReadsPerDropCount = 64;
// After a hard socket error the call fails at once; pause so the loop does not spin.
constexpr auto kErrorPause = std::chrono::milliseconds(kReadWaitMs);
// While datagrams come closer together than this, the worker takes them this
// often rather than waking for each one: a wake-up costs more than decoding
// a frame, and a datagram keeps the time it arrived (the system stamps it),
// so the pause only delays decoding by at most this much.
constexpr auto kGatherInterval = std::chrono::milliseconds(4);

class Worker {
 public:
  Worker(const LinkParams& p, const std::atomic<bool>& stop)
      : params_(p), stop_(stop), ctx_{p.tables, p.sink, p.observer, p.frameObservers} {}

  void Run() {
    if (params_.linkKind == kLinkSerial) {
      RunSerial();
    } else {
      RunUdp();
    }
  }

 private:
  bool Running() const {
    return !stop_.load(std::memory_order_acquire) &&
           params_.state.ReceiveRunning.load(kRelaxed) == 1;
  }

  void AnnounceOpen() {
    ResetReceiveBuffer(buffer_);
    params_.state.FramesAtOpen.store(params_.tables.counters.FramesDecoded.load(kRelaxed),
                                     kRelaxed);
    params_.state.ReceiveRunning.store(1, kRelaxed);
    params_.sink.Post(WindowMessage::StatusText, "");
    params_.sink.Post(WindowMessage::LinkOpened, "");
  }

  // Bookkeeping of a read that delivered bytes, then reassembly and decoding.
  // receivedNs: when the bytes arrived, 0 when not known (now).
  void Deliver(const uint8_t* bytes, size_t count, int64_t receivedNs = 0) {
    LinkState& s = params_.state;
    // Single writer: a plain increment on the unsigned value wraps cleanly.
    const uint32_t received = static_cast<uint32_t>(s.ReceiveCount.load(kRelaxed)) + 1u;
    s.ReceiveCount.store(static_cast<int32_t>(received), kRelaxed);
    s.DataArrived.store(1, kRelaxed);
    s.IdleTicks.store(0, kRelaxed);
    s.IdleReset.store(0, kRelaxed);
    AppendAndCut(buffer_, bytes, count, ctx_, receivedNs);
  }

  // Sleeps up to d in short steps; false when told to stop meanwhile.
  bool PauseWhileRunning(Clock::duration d) {
    const auto until = Clock::now() + d;
    while (Running()) {
      const auto now = Clock::now();
      if (now >= until) return true;
      std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kStopCheckInterval));
    }
    return false;
  }

  // ---- serial ------------------------------------------------------------

  void PostSerialOpenError(SerialOpenError e) {
    switch (e) {
      case SerialOpenError::None:
        return;
      case SerialOpenError::NoPort:
        params_.sink.Post(WindowMessage::StatusText, kNoSerialPortText);
        return;
      case SerialOpenError::OpenFailed:
        params_.sink.Post(WindowMessage::StatusText, kOpenCommFailedText);
        return;
      case SerialOpenError::SettingsRefused:
        params_.sink.Post(WindowMessage::StatusText, kCommSettingsErrorText);
        return;
    }
  }

  void Publish(const SerialPort& port) {
    if (params_.serialRegistry) params_.serialRegistry->Publish(port.Descriptor());
  }
  void Withdraw() {
    if (params_.serialRegistry) params_.serialRegistry->Withdraw();
  }

  // The device went away (cable pulled, simulator ended): keep the link open
  // and try the same path again, quickly at first, then about once a second,
  // until it answers or the link is closed.
  void RecoverSerial(SerialPort& port) {
    LinkState& s = params_.state;
    const char* path = params_.serialPath.c_str();
    // First, so the recorder stops taking the last values as readings.
    s.DeviceLost.store(1, kRelaxed);
    const auto lostAt = Clock::now();
    Withdraw();
    port.CloseSerial();
    s.DeviceLostCount.store(s.DeviceLostCount.load(kRelaxed) + 1, kRelaxed);
    PostStatusFormat(params_.sink, kSerialDeviceLostFormat, path);
    const auto sinceLoss = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lostAt);
    };
    while (PauseWhileRunning(ReopenInterval(sinceLoss()))) {
      if (port.OpenSerial(params_.serialPath, params_.baudRate) == SerialOpenError::None) {
        // A frame cut short by the loss must not be glued to the new stream.
        ResetReceiveBuffer(buffer_);
        Publish(port);
        s.DeviceLost.store(0, kRelaxed);
        s.DeviceBackCount.store(s.DeviceBackCount.load(kRelaxed) + 1, kRelaxed);
        PostStatusFormat(params_.sink, kSerialDeviceBackFormat, path);
        return;
      }
    }
  }

  void RunSerial() {
    SerialPort port;
    const SerialOpenError e = port.OpenSerial(params_.serialPath, params_.baudRate);
    if (e != SerialOpenError::None) {
      params_.state.SerialOpenErrno.store(port.LastOpenError(), kRelaxed);
      PostSerialOpenError(e);
      return;
    }
    Publish(port);
    AnnounceOpen();
    uint8_t area[kSerialReadSize];
    while (Running()) {
      if (!port.IsOpen()) break;
      const SerialRead r = port.ReadSerial(area, kReadWaitMs);
      if (r.count > 0) Deliver(area, r.count);
      if (r.deviceGone) RecoverSerial(port);
    }
    Withdraw();
    port.CloseSerial();
    params_.state.DeviceLost.store(0, kRelaxed);
  }

  // ---- UDP ---------------------------------------------------------------

  void NoteSource(uint32_t source) {
    LinkState& s = params_.state;
    if (s.LastSourceIpv4.load(kRelaxed) != source) {
      s.LastSourceIpv4.store(source, kRelaxed);
      s.SourceChanged.store(1, kRelaxed);
    }
  }

  // At most one text a second about dropped foreign datagrams, and only when
  // more have come since the last one.
  void ReportForeign() {
    const uint32_t dropped = params_.state.ForeignDatagrams.load(kRelaxed);
    if (dropped == foreignReported_) return;
    const auto now = Clock::now();
    if (foreignReportedAt_ && now - *foreignReportedAt_ < kForeignReportInterval) return;
    foreignReported_ = dropped;
    foreignReportedAt_ = now;
    const std::string accepted = Ipv4Text(*filter_);
    const std::string last = Ipv4Text(lastForeign_);
    PostStatusFormat(params_.sink, kForeignDatagramsFormat, dropped - foreignAtOpen_,
                     accepted.c_str(), last.c_str());
  }

  // Publishes the socket's drop count (added to what earlier openings
  // dropped) and says it at most once a second, the last count at once when
  // the socket has closed.
  void NoteSystemDrops(const UdpLink& udp, bool final) {
    const uint64_t dropped = dropsAtOpen_ + udp.DroppedBySystem();
    if (dropped != dropsPublished_) {
      dropsPublished_ = dropped;
      params_.state.SystemDrops.store(dropped, kRelaxed);
    }
    if (dropped == dropsSaid_) return;
    const auto now = Clock::now();
    if (!final && dropsSaidAt_ && now - *dropsSaidAt_ < kSystemDropsReportInterval) return;
    dropsSaid_ = dropped;
    dropsSaidAt_ = now;
    PostStatusFormat(params_.sink, kSystemDropsFormat, static_cast<unsigned long long>(dropped));
  }

  // One outcome of a read, datagram by datagram in arrival order.
  void Handle(UdpLink& udp, const UdpReceive& r, const uint8_t* bytes) {
    LinkState& s = params_.state;
    // A datagram carries the drop count as it stood when it was queued: a
    // full buffer read after the drops says none. Ask the socket too.
    if (r.status == UdpReceiveStatus::Timeout || ++readsSinceDropCount_ >= kReadsPerDropCount) {
      readsSinceDropCount_ = 0;
      udp.RefreshDropCount();
    }
    NoteSystemDrops(udp, false);
    switch (r.status) {
      case UdpReceiveStatus::Datagram:
        NoteSource(r.sourceIpv4);
        if (r.length > 0) Deliver(bytes, r.length, r.receivedNs);
        break;
      case UdpReceiveStatus::Foreign:
        lastForeign_ = r.sourceIpv4;
        s.ForeignDatagrams.store(s.ForeignDatagrams.load(kRelaxed) + 1, kRelaxed);
        ReportForeign();
        break;
      case UdpReceiveStatus::Timeout:
        if (filter_) ReportForeign();
        break;
      case UdpReceiveStatus::Failed:
        s.ReceiveErrors.store(s.ReceiveErrors.load(kRelaxed) + 1, kRelaxed);
        PostStatusFormat(params_.sink, kRecvFromFailedFormat, r.error);
        if (r.error != EMSGSIZE) PauseWhileRunning(kErrorPause);
        break;
    }
  }

  void RunUdp() {
    UdpLink udp;
    if (!udp.OpenUdp(params_.receivePort, params_.sink)) return;
    filter_ = ParseIpv4(params_.ipText);
    udp.SetSenderFilter(filter_);
    LinkState& s = params_.state;
    foreignAtOpen_ = foreignReported_ = s.ForeignDatagrams.load(kRelaxed);
    dropsAtOpen_ = dropsPublished_ = dropsSaid_ = s.SystemDrops.load(kRelaxed);
    // Allocated once: every read below reuses it.
    auto batch = std::make_unique<UdpBatch>();
    const int granted = udp.ReceiveBufferBytes();
    s.UdpReceiveBufferBytes.store(granted, kRelaxed);
    AnnounceOpen();
    // After the opening's cleared status, so the operator sees it once.
    if (granted < kUdpReceiveBufferRequest) {
      PostStatusFormat(params_.sink, kSmallUdpBufferFormat, granted, kUdpReceiveBufferRequest);
    }
    // Gathering: datagrams came close together, so the worker pauses
    // between reads and takes what queued meanwhile without waiting; the
    // first read that finds nothing ends it.
    bool gathering = false;
    Clock::time_point lastData{};
    while (Running()) {
      // Everything queued at once: a busy sender wakes this thread once per
      // batch instead of once per datagram.
      udp.ReceiveUdpBatch(*batch, gathering ? 0 : kReadWaitMs);
      const auto readAt = Clock::now();
      const bool data = batch->Result(0).status != UdpReceiveStatus::Timeout;
      for (int k = 0; k < batch->Count(); ++k) Handle(udp, batch->Result(k), batch->Bytes(k));
      if (!data) {
        gathering = false;
        continue;
      }
      gathering = gathering || readAt - lastData < kGatherInterval;
      lastData = readAt;
      // A full batch leaves more queued: read on at once.
      if (gathering && batch->Count() < kUdpBatchCapacity) {
        std::this_thread::sleep_until(readAt + kGatherInterval);
      }
    }
    udp.CloseUdp();  // takes the last drop count first
    NoteSystemDrops(udp, true);
  }

  const LinkParams& params_;
  const std::atomic<bool>& stop_;
  DecodeContext ctx_;
  ReceiveBuffer buffer_;

  std::optional<uint32_t> filter_;
  uint32_t foreignAtOpen_ = 0;
  uint32_t foreignReported_ = 0;
  uint32_t lastForeign_ = 0;
  std::optional<Clock::time_point> foreignReportedAt_;
  uint32_t readsSinceDropCount_ = 0;
  uint64_t dropsAtOpen_ = 0;     // SystemDrops when this socket opened
  uint64_t dropsPublished_ = 0;  // SystemDrops as last stored
  uint64_t dropsSaid_ = 0;       // SystemDrops as last posted
  std::optional<Clock::time_point> dropsSaidAt_;
};

}  // namespace

void ReceiveWorker(const LinkParams& params, const std::atomic<bool>& stop) {
  // The reassembly buffer is 13 KiB: keep it off the thread's stack.
  auto worker = std::make_unique<Worker>(params, stop);
  worker->Run();
}

}  // namespace fbg
