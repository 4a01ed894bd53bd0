#pragma once
// The receive worker: opens the link, then reads and feeds the reassembler
// until it is told to stop, then closes the link itself.

#include <atomic>

#include "link/link_params.h"

namespace fbg {

// Thread entry of the receive worker; returns when the link failed to open
// (after posting the reason) or when stop becomes true or
// params.state.ReceiveRunning becomes 0.
//
// Order of messages: on success "" (StatusText) and then LinkOpened; on
// failure exactly one StatusText with the reason. Every read waits at most
// 50 ms, so the worker notices a stop request within about 50 ms. The worker
// owns its port or socket and closes it before returning; nothing else may
// close it. Nothing on the read path allocates.
//
// A serial device that disappears while open (EOF, hang-up, EIO) is reported
// once, reopened about once a second under the same path, and reported again
// when it is back; ReceiveRunning stays 1 meanwhile.
void ReceiveWorker(const LinkParams& params, const std::atomic<bool>& stop);

}  // namespace fbg
