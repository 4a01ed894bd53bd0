#include "core/frame_reassembly.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/frame_decoder.h"
#include "core/protocol.h"

namespace fbg {
namespace {

constexpr int32_t kLastIndex = kReceiveBufferSize - 1;

static_assert(std::ranges::all_of(kProtocols,
                                  [](const ProtocolLayout& p) {
                                    return p.markerLength == 2 || p.markerLength == 4;
                                  }),
              "MarkerAt knows markers of two and of four bytes");

int MarkerLength(int32_t version) {
  const ProtocolLayout* protocol = ProtocolById(version);
  // An unknown version recognises no marker.
  return protocol != nullptr ? protocol->markerLength : 0;
}

bool MarkerAt(const ReceiveBuffer& rb, int markerLength, int32_t k) {
  const uint8_t* b = rb.bytes;
  if (markerLength == 2) {
    return k < rb.ReceiveFill && b[k] == kMarkerByte && b[k + 1] == kMarkerByte;
  }
  if (markerLength == 4) {
    return k < kReceiveBufferSize - 2 && k + 3 <= rb.ReceiveFill && b[k] == kMarkerByte &&
           b[k + 1] == kMarkerByte && b[k + 2] == kMarkerByte && b[k + 3] == kMarkerByte;
  }
  return false;
}

// First marker starting in from..ReceiveFill-1, or -1.
int32_t FindMarker(const ReceiveBuffer& rb, int markerLength, int32_t from) {
  const int32_t end = rb.ReceiveFill;  // a marker must start below ReceiveFill
  while (from < end) {
    const void* hit = std::memchr(rb.bytes + from, kMarkerByte, static_cast<size_t>(end - from));
    if (hit == nullptr) return -1;
    const int32_t k = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - rb.bytes);
    if (MarkerAt(rb, markerLength, k)) return k;
    from = k + 1;
  }
  return -1;
}

// Where cut frames go: the decoder, or a test's consumer; each is counted.
struct FrameOut {
  const DecodeContext& ctx;
  FrameConsumer consumer;
  void* user;
  int64_t receivedNs;  // when the bytes that complete the frames arrived

  void Frame(const uint8_t* frame, int32_t length) const {
    ctx.tables.frameTimes.BeginFrame(receivedNs);
    if (consumer != nullptr) {
      consumer(frame, static_cast<size_t>(length), ctx, user);
    } else {
      DecodeFrame(frame, static_cast<size_t>(length), ctx);
    }
    DecodeCounters& counters = ctx.tables.counters;
    counters.FramesDecoded.store(counters.FramesDecoded.load(std::memory_order_relaxed) + 1,
                                 std::memory_order_relaxed);
    for (FrameObserver* observer : ctx.frameObservers) observer->FrameDecoded();
  }
};

// The incomplete frame at start holds no complete marker after its own. When
// its bytes so far decode exactly as any cut the next marker could make (a
// wavelength frame exactly its header's length; a spectrum at least its
// header's length), it is decoded now instead of a frame late. Trailing 0xFF
// bytes may begin a marker that would cut the frame short; a frame for which
// that cut would be shorter than its header's length waits, as any other.
bool DecodeAhead(ReceiveBuffer& rb, int markerLength, int32_t start, const FrameOut& out) {
  const int32_t fill = rb.ReceiveFill;
  const int32_t available = fill - start + 1;
  const ModeFlags& modes = out.ctx.tables.modes;
  const HeaderLength length =
      FrameLengthByHeader(rb.bytes + start, static_cast<size_t>(available),
                          modes.ProtocolVersion.load(std::memory_order_relaxed),
                          modes.DeviceMode.load(std::memory_order_relaxed));
  if (length.bytes == 0 || length.bytes > static_cast<size_t>(available)) return false;
  if (!length.anyLonger && length.bytes != static_cast<size_t>(available)) return false;
  const auto frameLength = static_cast<int32_t>(length.bytes);
  // Where a marker completed by later bytes could start: in the last
  // markerLength - 1 bytes, on a run of 0xFF reaching the end.
  int32_t runStart = fill + 1;
  while (runStart > fill - markerLength + 2 && runStart - 1 >= start + markerLength &&
         rb.bytes[runStart - 1] == kMarkerByte) {
    --runStart;
  }
  if (runStart <= fill && runStart < start + frameLength) return false;
  out.Frame(rb.bytes + start, frameLength);
  rb.decodedAhead = frameLength;
  return true;
}

// Cuts and decodes every complete frame, then moves the incomplete rest to the
// start. Returns whether a frame was cut.
bool CutFrames(ReceiveBuffer& rb, int markerLength, const FrameOut& out) {
  if (markerLength == 0 || rb.ReceiveFill < 0) return false;
  int32_t start = FindMarker(rb, markerLength, 0);
  if (start < 0) return false;
  bool cut = false;
  while (true) {
    int32_t from = start + markerLength;
    if (start == 0) from = std::max(from, rb.resumeSearchAt);
    const int32_t next = FindMarker(rb, markerLength, from);
    if (next < 0) break;
    // A frame decoded ahead is not decoded again: followed by its marker it
    // is the same frame. Followed by more bytes first, a spectrum decodes
    // alike; a wavelength frame was taken at the only length it may have.
    if (start == 0 && rb.decodedAhead > 0) {
      rb.decodedAhead = 0;
    } else {
      out.Frame(rb.bytes + start, next - start);
    }
    cut = true;
    start = next;
  }
  if (!(start == 0 && rb.decodedAhead > 0)) {
    rb.decodedAhead = 0;
    if (DecodeAhead(rb, markerLength, start, out)) cut = true;
  }
  // No marker starts below here in the incomplete frame; later bytes may
  // still complete one.
  const int32_t searched = std::max(start + markerLength, rb.ReceiveFill - markerLength + 1);
  if (start > 0) {
    const int32_t kept = rb.ReceiveFill - start + 1;
    std::memmove(rb.bytes, rb.bytes + start, static_cast<size_t>(kept));
    std::memset(rb.bytes + kept, 0, static_cast<size_t>(start));
    rb.ReceiveFill = kept - 1;
  }
  rb.resumeSearchAt = searched - start;
  return cut;
}

// The buffer is full and nothing could be cut: keep only a trailing run of
// marker bytes that the next read may complete.
void Resynchronise(ReceiveBuffer& rb, int markerLength, const DecodeContext& ctx) {
  int32_t keep = 0;
  while (keep < markerLength - 1 && keep <= rb.ReceiveFill &&
         rb.bytes[rb.ReceiveFill - keep] == kMarkerByte) {
    ++keep;
  }
  const int32_t dropped = rb.ReceiveFill + 1 - keep;
  std::memmove(rb.bytes, rb.bytes + dropped, static_cast<size_t>(keep));
  std::memset(rb.bytes + keep, 0, static_cast<size_t>(dropped));
  rb.ReceiveFill = keep - 1;
  rb.resumeSearchAt = 0;
  rb.decodedAhead = 0;
  DecodeCounters& counters = ctx.tables.counters;
  counters.BytesDiscarded.store(
      counters.BytesDiscarded.load(std::memory_order_relaxed) + static_cast<uint64_t>(dropped),
      std::memory_order_relaxed);
  if (!rb.resyncReported) {
    rb.resyncReported = true;
    ctx.sink.Post(WindowMessage::StatusText,
                  "Receive buffer full without a complete frame: data discarded, "
                  "resynchronised at the next start marker.");
  }
}

// Appends a read's bytes, cutting and handing on every complete frame.
void Append(ReceiveBuffer& rb, const uint8_t* bytes, size_t count, const FrameOut& out) {
  const DecodeContext& ctx = out.ctx;
  const int markerLength =
      MarkerLength(ctx.tables.modes.ProtocolVersion.load(std::memory_order_relaxed));
  while (count > 0) {
    const size_t room = static_cast<size_t>(kLastIndex - rb.ReceiveFill);
    const size_t take = std::min(count, room);
    std::memcpy(rb.bytes + (rb.ReceiveFill + 1), bytes, take);
    rb.ReceiveFill += static_cast<int32_t>(take);
    bytes += take;
    count -= take;

    if (CutFrames(rb, markerLength, out)) rb.resyncReported = false;
    if (rb.ReceiveFill == kLastIndex) Resynchronise(rb, std::max(markerLength, 1), ctx);
  }
}

}  // namespace

void ResetReceiveBuffer(ReceiveBuffer& rb) {
  std::memset(rb.bytes, 0, sizeof rb.bytes);
  rb.ReceiveFill = -1;
  rb.resumeSearchAt = 0;
  rb.resyncReported = false;
  rb.decodedAhead = 0;
}

void AppendAndCut(ReceiveBuffer& rb, const uint8_t* bytes, size_t count, const DecodeContext& ctx) {
  AppendAndCut(rb, bytes, count, ctx, nullptr, nullptr);
}

void AppendAndCut(ReceiveBuffer& rb, const uint8_t* bytes, size_t count, const DecodeContext& ctx,
                  FrameConsumer consumer, void* user) {
  Append(rb, bytes, count, FrameOut{ctx, consumer, user, FrameTimes::Now()});
}

void AppendAndCut(ReceiveBuffer& rb, const uint8_t* bytes, size_t count, const DecodeContext& ctx,
                  int64_t receivedNs) {
  Append(rb, bytes, count,
         FrameOut{ctx, nullptr, nullptr, receivedNs != 0 ? receivedNs : FrameTimes::Now()});
}

}  // namespace fbg
