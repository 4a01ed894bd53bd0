#pragma once
// Zeroing: every present sensor of a present channel takes its newest sample
// as WL0, the coefficient as FUNB and the initial quantity as FUNC (FUNA, the
// window and the compensation fields stay), then the nine fields of all 960
// sensors are written to config.ini in one atomic update, CH1_S1 to CH32_S30
// in each of the nine sections. A present sensor whose history row is empty
// (after a device mode switch) has no present wavelength and is skipped.
//
// Threads: window thread, while the receive worker may append samples; each
// field is written whole, a sensor whose sample arrives meanwhile gets the
// older or the newer wavelength.
//
// Reports "归零完成." through the sink in every case; when config.ini could
// not be written, kConfigNotSavedText follows it, so the operator knows the
// zeroing lives only in the tables until the next reload.

#include <string>
#include <string_view>

#include "core/message_sink.h"
#include "core/tables.h"

namespace fbg {

inline constexpr std::string_view kZeroingDoneText = "归零完成.";
inline constexpr std::string_view kConfigNotSavedText = "配置文件无法写入.";

// coefficient: the number of edit 1038 ("系数:"); initialQuantity: of edit
// 1035 ("初始物理量:"). Returns true when config.ini was written.
bool ZeroSensors(Tables& tables, const std::string& configPath, float coefficient,
                 float initialQuantity, MessageSink& sink);

}  // namespace fbg
