#pragma once
// Status texts the link posts to the window, kept in one place so tests and
// the window compare against the same words.

#include <cstdio>
#include <string_view>

#include "core/message_sink.h"

namespace fbg {

inline constexpr std::string_view kNoSerialPortText = "请选择串口号.";
inline constexpr std::string_view kOpenCommFailedText = "Open Comm failed.";
inline constexpr std::string_view kCommSettingsErrorText = "Setting Comm parameters error.";

inline constexpr const char* kSocketStartupFailedFormat =
    "Open Socket failed.Failed. Error Code:%d";
inline constexpr const char* kSocketCreateFailedFormat =
    "Open Socket failed.Could not create socket:%d";
inline constexpr const char* kBindFailedFormat = "Bind failed with error code:%d";
inline constexpr const char* kRecvFromFailedFormat = "recvfrom() failed with error code:%d";

// Our own additions: the sender filter and the serial device coming and going.
inline constexpr const char* kForeignDatagramsFormat =
    "Ignored %u datagram(s) from senders other than %s (last from %s).";
inline constexpr const char* kSerialDeviceLostFormat = "Serial device lost: %s. Reconnecting...";
inline constexpr const char* kSerialDeviceBackFormat = "Serial device back: %s.";
inline constexpr const char* kSmallUdpBufferFormat =
    "UDP receive buffer %d bytes of %d asked (net.core.rmem_max): bursts may be lost.";
inline constexpr const char* kSystemDropsFormat =
    "Frames dropped by the system before reading: %llu (UDP receive buffer full).";

// Formats into a stack buffer and posts; never allocates.
template <typename... Args>
void PostStatusFormat(MessageSink& sink, const char* format, Args... args) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, format, args...);
  const size_t length =
      n < 0 ? 0 : (static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
  sink.Post(WindowMessage::StatusText, std::string_view(text, length));
}

}  // namespace fbg
