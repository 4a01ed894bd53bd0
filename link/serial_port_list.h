#pragma once
// The serial ports the system knows, for the port box 1016. Window thread
// (any thread is safe: no shared state).

#include <string>
#include <vector>

namespace fbg {

// Fills names (emptied first) with the device paths of the serial ports the
// system lists, in its order. Returns whether at least one port was found.
bool ListSerialPorts(std::vector<std::string>& names);

// What the box offers when ListSerialPorts found none: /dev/ttyS0../dev/ttyS31
// then /dev/ttyUSB0../dev/ttyUSB31.
std::vector<std::string> FallbackSerialPorts();

}  // namespace fbg
