#pragma once
// Lines of one recording file, each with the byte offset where it starts in
// the file's plain text. Both the first reading and every later re-reading of
// rows go through here, so that they agree on which lines are rows: a last
// line without its line end is handed over as cut (complete = false).
//
// Threads: functions of the caller's thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace fbg::review {

// line: without its "\n" (a "\r" before it stays); offset: of its first
// byte; complete: it had its line end. Returns false to stop.
using LineVisitor = std::function<bool(std::string_view line, uint64_t offset, bool complete)>;

// Where decompressing may start: a zstd frame's offset in the file and in
// the plain text (0, 0: the file's start).
struct StreamStart {
  uint64_t fileOffset = 0;
  uint64_t plainOffset = 0;
};

// Reads path from plain offset `from` (the start of a line) to its end or
// until visit returns false. A plain file is mapped into memory; a
// compressed one is decompressed from `start` (at or before `from`), the
// bytes before `from` passed over. Fails with the file's name and the reason.
Status ScanLines(const std::string& path, uint64_t from, const LineVisitor& visit,
                 StreamStart start = {});

// The same over a stream of text already open (the first reading, which
// reports its progress by the stream's bytes).
class ByteStream;
// base: the plain offset where the stream starts; offsets handed to visit
// count from the file's start.
Status ScanStream(ByteStream& stream, uint64_t from, const LineVisitor& visit, uint64_t base = 0);

}  // namespace fbg::review
