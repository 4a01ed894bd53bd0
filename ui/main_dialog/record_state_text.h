#pragma once
// The recording's state in the status line (label 1014): rows written,
// samples missed, failed writes and the file's size while recording, and the
// same figures as a summary once the recording has ended.
// Pure: tested without a window.

#include <QString>
#include <cstdint>

#include "recording/recording_summary.h"

namespace fbg::ui {

// bytes: size of the recording's file (the first file; with follow-up files
// their number is shown instead). running: the recording (or the writing of
// what it took) goes on.
QString RecordStateText(const RecordingSummary& summary, uint64_t bytes, bool running);

// The text the label makes room for: a recording of some length.
QString TypicalRecordStateText();

// Bytes as "512 B", "12.3 KB", "4.5 MB", "1.2 GB", with "." as the point.
QString ByteSizeText(uint64_t bytes);

}  // namespace fbg::ui
