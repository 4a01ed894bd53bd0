/*
 * Turns counter readings into the lines the recorder prints while it runs. Each Pass compares the
 * decoder's counts with those kept from its previous call, so it must be called repeatedly from
 * one thread; StatusLine and ReceiveBufferText only format their arguments.
 */
#include "apps/record/run_reports.h"

#include <cstdio>

namespace fbg::record {

std::optional<std::string> NoDataWarning::Pass(Clock::time_point now, uint64_t framesDecoded) {
  if (framesDecoded != frames_) {
    frames_ = framesDecoded;
    // The silence is measured from the previous change of the count, not from the warning, so the
    // note reports the whole gap.
    const auto silent = now - lastFrameAt_;
    lastFrameAt_ = now;
    if (!warned_) return std::nullopt;
    warned_ = false;
    char text[128];
    std::snprintf(text, sizeof text, "fbg-record: data arriving again after %.1f s without",
                  std::chrono::duration<double>(silent).count());
    return std::string(text);
  }
  // The warning is given once per silence: warned_ stays set until the count moves again.
  if (warned_ || now - lastFrameAt_ < kNoDataWarnAfter) return std::nullopt;
  warned_ = true;
  return "fbg-record: warning: no data for " + std::to_string(kNoDataWarnAfter.count()) +
         " s: nothing is recorded until frames arrive";
}

std::optional<std::string> NoPeakWarning::Pass(uint64_t framesDecoded, uint64_t peaksAssigned) {
  // The first call only records a baseline; any new peak moves the baseline to the current frame
  // count.
  if (!started_ || peaksAssigned != peaks_) {
    started_ = true;
    peaks_ = peaksAssigned;
    framesAtPeak_ = framesDecoded;
    return std::nullopt;
  }
  // warned_ is never cleared here, so this warning is printed at most once per object; with the
  // baseline at 100 frames it fires at 110.
  if (warned_ || framesDecoded - framesAtPeak_ < kNoPeakWarnFrames) return std::nullopt;
  warned_ = true;
  return std::string(kNoPeakWarningText);
}

std::string StatusLine(const StatusFigures& f, double rowsPerSecond) {
  char text[256];
  if (!f.toFile) {
    std::snprintf(text, sizeof text,
                  "status: samples %llu (%.1f samples/s), samples missed %llu, link %s",
                  static_cast<unsigned long long>(f.samples), rowsPerSecond,
                  static_cast<unsigned long long>(f.samplesMissed), f.link);
    return text;
  }
  char size[32] = "?";
  if (f.fileBytes >= 0)
    std::snprintf(size, sizeof size, "%lld", static_cast<long long>(f.fileBytes));
  std::snprintf(text, sizeof text,
                "status: rows %llu (%.1f rows/s), samples %llu, file %s bytes, samples missed "
                "%llu, link %s",
                static_cast<unsigned long long>(f.rows), rowsPerSecond,
                static_cast<unsigned long long>(f.samples), size,
                static_cast<unsigned long long>(f.samplesMissed), f.link);
  std::string line = text;
  if (f.systemDrops >= 0) {
    line += ", frames dropped by the system " + std::to_string(f.systemDrops);
  }
  return line;
}

std::string ReceiveBufferText(int grantedBytes, int askedBytes) {
  // Bursts are lost when the buffer is small: the usual cure is a higher cap.
  std::string text = "receive buffer " + std::to_string(grantedBytes) + " bytes";
  // Granted 212992 of 4194304 asked gives "receive buffer 212992 bytes (4194304 asked; capped by
  // net.core.rmem_max)".
  if (grantedBytes < askedBytes) {
    text += " (" + std::to_string(askedBytes) + " asked; capped by net.core.rmem_max)";
  }
  return text;
}

}  // namespace fbg::record
