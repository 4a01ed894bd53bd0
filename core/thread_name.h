#pragma once
// Names the calling thread, so that top -H, profilers and /proc/<pid>/task/*/comm
// tell the station's threads apart. Every thread the station starts calls it
// first, with one of the names below.
//
// Thread rules: any thread, for itself only. A name longer than the system's
// 15 characters is cut; failure to name changes nothing else.

namespace fbg {

inline constexpr const char* kReceiveThreadName = "fbg-receive";
inline constexpr const char* kSamplerThreadName = "fbg-sampler";
inline constexpr const char* kBankWriterThreadName = "fbg-bank-writer";
inline constexpr const char* kFrameWriterThreadName = "fbg-frame-writer";
inline constexpr const char* kCompressorThreadName = "fbg-compress";
inline constexpr const char* kPublisherThreadName = "fbg-publish";
// The alarm events: log, publisher, program runner; and fbg-record's runs
// of the operator's alarm program.
inline constexpr const char* kAlarmThreadName = "fbg-alarms";
inline constexpr const char* kAlarmExecThreadName = "fbg-alarm-exec";
// The window's stop of publishing, which may wait for the broker.
inline constexpr const char* kPublishStopThreadName = "fbg-pub-stop";

// The reading of a recording opened for review.
inline constexpr const char* kReviewReadThreadName = "fbg-review-read";

void NameThisThread(const char* name);

}  // namespace fbg
