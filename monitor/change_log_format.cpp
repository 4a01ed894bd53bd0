/*
 * Formats the change-log file name and rows into caller buffers through Writer. Writer appends
 * text and std::to_chars numbers and latches a failure as soon as anything does not fit. After a
 * failure every later call writes nothing, and Finish returns 0, so a truncated result is never
 * reported as a length.
 */
#include "monitor/change_log_format.h"

#include <charconv>
#include <cstring>

namespace fbg {
namespace {

constexpr int kWavelengthDecimals = 6;

// Appends into a fixed buffer; once something does not fit, everything fails.
class Writer {
 public:
  explicit Writer(std::span<char> out) : out_(out) {}

  void Text(std::string_view s) {
    if (!ok_ || s.size() > Room()) {
      ok_ = false;
      return;
    }
    std::memcpy(out_.data() + used_, s.data(), s.size());
    used_ += s.size();
  }
  void Int(int v) {
    Convert([&](char* f, char* l) { return std::to_chars(f, l, v); });
  }
  void Fixed(double v) {
    Convert([&](char* f, char* l) {
      return std::to_chars(f, l, v, std::chars_format::fixed, kWavelengthDecimals);
    });
  }
  // The length written, with a NUL after it; 0 when it did not fit.
  std::size_t Finish() {
    // Room() == 0 leaves no space for the NUL, so text that exactly fills out still returns 0.
    if (!ok_ || Room() == 0) return 0;
    out_[used_] = '\0';
    return used_;
  }

 private:
  std::size_t Room() const { return out_.size() - used_; }
  template <typename F>
  void Convert(F convert) {
    if (!ok_) return;
    char* first = out_.data() + used_;
    // to_chars reports value_too_large when the number does not fit the remaining space, and that
    // clears ok_.
    const std::to_chars_result r = convert(first, out_.data() + out_.size());
    if (r.ec != std::errc()) {
      ok_ = false;
      return;
    }
    used_ += static_cast<std::size_t>(r.ptr - first);
  }

  std::span<char> out_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace

std::size_t FormatChangeLogName(const LocalTime& t, std::span<char> out) {
  Writer w(out);
  w.Text("CHANGLOG");
  for (int v : {t.year, t.month, t.day, t.hour, t.minute, t.second}) w.Int(v);
  w.Text(".log");
  return w.Finish();
}

std::size_t FormatChangeLogRow(const LocalTime& t, int channel, int sensor, float wavelength,
                               std::span<char> out) {
  Writer w(out);
  w.Int(t.year);
  w.Text("-");
  w.Int(t.month);
  w.Text("-");
  w.Int(t.day);
  w.Text(" ");
  w.Int(t.hour);
  w.Text(":");
  w.Int(t.minute);
  w.Text(":");
  w.Int(t.second);
  w.Text(",");
  w.Int(channel);
  w.Text(",");
  w.Int(sensor);
  w.Text(",");
  // The float is widened to double and printed fixed with six decimals, so digits of its exact
  // value show: 1550.123f prints as 1550.123047.
  w.Fixed(static_cast<double>(wavelength));
  w.Text(kChangeLogLineEnd);
  return w.Finish();
}

}  // namespace fbg
