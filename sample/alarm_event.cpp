/*
 * Maps alarm levels and states to the text the log and the messages write.
 */
#include "sample/alarm_event.h"

namespace fbg {

std::string_view AlarmLevelName(AlarmLevel level) {
  switch (level) {
    case AlarmLevel::Lo:
      return "LO";
    case AlarmLevel::LoLo:
      return "LOLO";
    case AlarmLevel::Hi:
      return "HI";
    case AlarmLevel::HiHi:
      return "HIHI";
    case AlarmLevel::Stale:
      return "STALE";
    case AlarmLevel::Jump:
      return "JUMP";
    // None, like any value outside the enum, falls through to the empty name.
    case AlarmLevel::None:
      break;
  }
  return "";
}

std::string_view AlarmStateName(AlarmState state) {
  switch (state) {
    case AlarmState::Raised:
      return "raised";
    case AlarmState::Cleared:
      return "cleared";
    case AlarmState::Event:
      return "event";
  }
  return "";
}

}  // namespace fbg
