#pragma once
// Reassembly of the device's byte stream into frames. Every frame begins with
// a start marker (0xFF 0xFF for v1.0/v1.1, four 0xFF for v2.0) and carries no
// length field. A frame is complete when the next frame's marker has arrived,
// or earlier, when the bytes after its marker end exactly where its own header
// says it ends (so the last frame of a burst is not held back).
// Receive worker only; nothing here allocates.

#include <cstddef>
#include <cstdint>

#include "core/decode_context.h"

namespace fbg {

struct ReceiveBuffer {
  // Valid bytes are 0..ReceiveFill; bytes above it are 0.
  uint8_t bytes[kReceiveBufferSize] = {};
  int32_t ReceiveFill = -1;  // index of the last valid byte; -1 = empty

  // Where the search for the marker that ends the incomplete frame at index 0
  // goes on, so a frame arriving in many small reads is scanned once.
  int32_t resumeSearchAt = 0;
  // A resynchronisation was reported and no frame has been cut since.
  bool resyncReported = false;
  // Length of the frame at index 0 that was decoded from its header before
  // the next marker arrived; 0 when none.
  int32_t decodedAhead = 0;
};

// Receives each frame instead of DecodeFrame (for comparing cuttings).
using FrameConsumer = void (*)(const uint8_t* frame, size_t length, const DecodeContext& ctx,
                               void* user);

// All bytes 0, ReceiveFill -1. Called after the link opened, before the first read.
void ResetReceiveBuffer(ReceiveBuffer& rb);

// Appends count bytes of one read, cuts every complete frame and decodes it
// (DecodeFrame) in stream order, and keeps the incomplete tail at index 0.
// Bytes in front of the first marker are discarded. A read larger than the
// free space is taken in pieces, cutting frames in between, so no byte of a
// stream that holds markers is lost. When the buffer is full and nothing can
// be cut (no marker, or a frame longer than the buffer), the stuck bytes are
// dropped, a trailing partial marker is kept, one status text says so, and
// decoding goes on at the next marker.
void AppendAndCut(ReceiveBuffer& rb, const uint8_t* bytes, size_t count, const DecodeContext& ctx);
// The same for bytes that arrived at receivedNs (FrameTimes::Now's clock):
// the frames they complete take that time instead of the time of decoding.
// 0: not known, the time of decoding.
void AppendAndCut(ReceiveBuffer& rb, const uint8_t* bytes, size_t count, const DecodeContext& ctx,
                  int64_t receivedNs);
// The same, handing each frame to consumer(frame, length, ctx, user).
void AppendAndCut(ReceiveBuffer& rb, const uint8_t* bytes, size_t count, const DecodeContext& ctx,
                  FrameConsumer consumer, void* user);

}  // namespace fbg
