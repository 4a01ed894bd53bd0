#pragma once
// Decoding of one complete frame (start marker included) into table updates:
// wavelength frames in protocol v1.0, v1.1 (with or without serial number) and
// v2.0, spectrum frames, and the device's mode switches. Receive worker only.

#include <cstddef>
#include <cstdint>

#include "core/decode_context.h"

namespace fbg {

// Bytes at or beyond length read as 0, so the frame may sit anywhere in memory.
// Reports through ctx.sink: "SN:%ld", "CH Count:%d more than MAX CH %d.",
// "CH %d sensor %d more than MAX Sensor %d.", "无法解析数据,数据长度小于7.",
// the mode changes "ResetWL"/"ResetOS", and a spectrum for a channel that the
// tables do not have.
void DecodeFrame(const uint8_t* frame, size_t length, const DecodeContext& ctx);

// The length a frame has by its own header (the channel counts of a wavelength
// frame, the sample count of a spectrum), read from the first `available`
// bytes. bytes is 0 while those bytes do not hold the whole header, or when
// the header gives no length (more than 32 channels, an unknown protocol).
// A wavelength frame decodes only at exactly this length; a spectrum decodes
// alike at this length and any longer one (anyLonger). deviceMode is the mode
// the decoder is in before the frame (it decides frames without mode bits).
struct HeaderLength {
  size_t bytes = 0;
  bool anyLonger = false;
};
HeaderLength FrameLengthByHeader(const uint8_t* frame, size_t available, int32_t version,
                                 int32_t deviceMode);

}  // namespace fbg
