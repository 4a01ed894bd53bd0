#pragma once
// Everything one receive worker needs, handed over whole when it starts. The
// worker copies what it uses; the references must outlive the worker (the
// LinkController joins the worker before it lets any of them go).

#include <cstdint>
#include <string>
#include <vector>

#include "core/decode_context.h"
#include "core/message_sink.h"
#include "core/tables.h"
#include "link/link_state.h"

namespace fbg {

class SerialPortRegistry;

struct LinkParams {
  Tables& tables;                              // written by the decoder on the worker
  MessageSink& sink;                           // status texts, LinkOpened, ModeChanged
  PeakObserver* observer = nullptr;            // the jump monitor, may be null
  std::vector<FrameObserver*> frameObservers;  // told after each frame, in order
  LinkState& state;                            // flags and counters shared with the window
  // Where the worker publishes its open serial port so that the window can send
  // device commands; may be null (then commands cannot reach the port).
  SerialPortRegistry* serialRegistry = nullptr;

  int32_t linkKind = kLinkUdp;  // kLinkSerial or kLinkUdp

  // Serial only: device path (a pseudo-terminal too) and baud rate (19200,
  // 115200 or 921600).
  std::string serialPath;
  uint32_t baudRate = 115200;

  // UDP only: local port to bind (1..65535) on every local address, and the
  // text of the IP field. When that text is an IPv4 address, only datagrams
  // from that address are taken; empty (or not an address) takes any sender.
  int32_t receivePort = 0;
  std::string ipText;
};

}  // namespace fbg
