#pragma once
// Automatic range configuration: every present sensor of a present channel
// gets the window [w - halfWidth, w + halfWidth] around its newest sample w,
// WL0 = w, FUNB = coefficient, FUNC = initialQuantity. FUNA and the
// compensation fields stay. Tables only: config.ini is not touched. A present
// sensor whose history row is empty is skipped. No checks: a half-width of 0
// gives MinWL = MaxWL = w, a negative one an inverted window.
//
// Threads: window thread, while the receive worker may read the windows;
// each field is written whole.
//
// Reports "配置完成." through the sink.

#include <string_view>

#include "core/message_sink.h"
#include "core/tables.h"

namespace fbg {

inline constexpr std::string_view kAutoConfigureDoneText = "配置完成.";

// halfWidth: edit 1034 ("波长间隔(pm):"), initialQuantity: edit 1035,
// coefficient: edit 1038.
void AutoConfigureSensors(Tables& tables, float halfWidth, float initialQuantity, float coefficient,
                          MessageSink& sink);

}  // namespace fbg
