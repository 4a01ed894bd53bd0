#include "tests/e2e/capture_decode.h"

#include "core/frame_reassembly.h"
#include "core/message_sink.h"

namespace fbg::e2e {

SentWavelengths::SentWavelengths(const std::string& capture, ProtocolVersionId protocol)
    : tables_(std::make_unique<Tables>()), bySlot_(kSensorSlotCount), sets_(kSensorSlotCount) {
  tables_->modes.ProtocolVersion = protocol;
  auto rb = std::make_unique<ReceiveBuffer>();
  ResetReceiveBuffer(*rb);
  NullMessageSink sink;
  const DecodeContext ctx{*tables_, sink, this};
  // A frame is complete only when the next marker has arrived: two more
  // marker bytes finish the last one, which the station may also have seen
  // completed by the frame after it.
  const std::string bytes = capture + std::string("\xFF\xFF", 2);
  AppendAndCut(*rb, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ctx);
  frames_ = tables_->counters.FramesDecoded.load();
}

void SentWavelengths::CheckJump(int channel, int sensor, bool, float) {
  const int slot = SensorIndex(channel, sensor);
  const float w = tables_->sensors.LastWavelength[slot].load();
  bySlot_[slot].push_back(w);
  sets_[slot].insert(w);
}

}  // namespace fbg::e2e
