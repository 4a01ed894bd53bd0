#pragma once
// Receive times along the graph's X axis: the time of the sample under a
// column, the labels of the time axis ("时间坐标"), and the texts of a time
// as seconds before the newest sample or as clock time.
//
// A sample's time comes from the frame it arrived in (FrameTimes). Curves of
// one picture may be of different lengths, so the axis takes its times from
// one reference row: the longest curve drawn. Spectra have no time.
//
// Threads: window thread. The tables are read without a lock.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/tables.h"
#include "ui/graph/graph_layout.h"
#include "ui/graph/history_source.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

// A row as a pass reads it, with what turns the layout's samples into its
// logical indexes, and its samples' times from the SampleSource the curves
// are drawn from.
struct RowAtPass {
  int slot = -1;  // -1: none
  TrendRowView row;
  int64_t start = 0;     // the absolute number of sample 0 (ReadAbsoluteRow)
  HistorySource source;  // the same reading of the row, numbered by frame

  static RowAtPass Read(const Tables& t, int slot);
  // The logical index of layout sample s (rounded to the nearest), or -1
  // outside the row.
  int32_t IndexOf(const GraphLayout& layout, double s) const;
  // The receive time of logical sample i (SampleSource::TimeOf).
  std::optional<int64_t> TimeAt(int32_t i) const { return source.TimeOf(start + i); }
};

// The sample (in the layout's counting) drawn at pixel column x.
double SampleAtX(const GraphLayout& layout, int x);

// The receive time of the newest sample among the curves the graph draws
// (the "now" of seconds before); empty when none has a time.
std::optional<int64_t> NewestDrawnTime(const Tables& t, const DisplayOptions& o);

// The row the time axis is labelled from: the longest wavelength curve drawn.
RowAtPass TimeReferenceRow(const Tables& t, const DisplayOptions& o);

// "-12.5 s" (seconds before newest, decimals for steps of stepSeconds) or
// "hh:mm:ss" (local clock; with decimals below one-second steps).
QString TimeText(XAxisKind kind, int64_t ns, int64_t newestNs, double stepSeconds);

// The X labels of the time axis, one text per plot column from the Y axis on
// (index 0 at plot.left), empty except at the columns where the time of the
// reference row's sample reaches a round value: a multiple of a step of 1, 2
// or 5 tenths, seconds, 10, 15 or 30 seconds, minutes, hours (NiceTimeStepNs)
// chosen for about one label per 100 pixels, counted in seconds before the
// newest sample or on the local clock. The same for a zoomed view. Empty as
// a whole (sample numbers are shown then) for the samples axis, for spectra,
// and when no column has a time.
std::vector<QString> TimeAxisTexts(const Tables& t, const GraphLayout& layout,
                                   const DisplayOptions& o);
// The same from any source of times: timeAt gives the time of the layout's
// sample (empty where none is known), newest the "now" of seconds before.
std::vector<QString> TimeAxisTextsOf(const GraphLayout& layout, XAxisKind kind, int64_t newest,
                                     const std::function<std::optional<int64_t>(double)>& timeAt);

}  // namespace fbg::ui
