#pragma once
// The MQTT password of both programs: the first line of a small file named
// by the user (fbg-record's --mqtt-password-file, the window's PASSWORDFILE).
// Any thread; never blocks: a FIFO, a device or a folder under that name is
// refused, not waited on or read without end.

#include <cstddef>
#include <string>

#include "core/result.h"

namespace fbg {

// A password file holds one line; anything larger is not one.
inline constexpr std::size_t kMaxPasswordFileBytes = 4096;

// The first line of the file (without its line end). Fails when it is not a
// readable regular file of at most kMaxPasswordFileBytes: the reason never
// gives the file's name, which may be a password typed in the wrong place.
Result<std::string> ReadPasswordFile(const std::string& path);

}  // namespace fbg
