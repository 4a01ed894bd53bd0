#pragma once
// What a curve plots: how a stored sample becomes the value drawn, its unit
// and whether the same sample always gives the same value (then a kept
// picture may keep what it drew from it). One place instead of a
// physical-values flag and a spectrum flag tested wherever a curve is drawn.
//
// Threads: window thread. The tables are read without a lock.

#include <QString>

#include "core/physical_value.h"
#include "core/tables.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

struct CurveQuantity {
  enum class Kind {
    kWavelength,  // the stored wavelength, in pm
    kPhysical,    // the sensor's physical quantity from its wavelength
    kSpectrum,    // a spectrum's samples
    // The physical value as a recording stored it: drawn as it is, never
    // converted again with the sensor's present parameters.
    kRecordedValue,
  };
  Kind kind = Kind::kWavelength;

  // The quantity the tables and options ask for.
  static CurveQuantity Of(const Tables& t, const DisplayOptions& o) {
    if (t.modes.DeviceMode.load(std::memory_order_relaxed) == kSpectrumMode)
      return {Kind::kSpectrum};
    return OfOptions(o);
  }

  // The quantity the options ask for where no spectrum is drawn (the axes
  // before any pass).
  static CurveQuantity OfOptions(const DisplayOptions& o) {
    return {o.DrawPhysical ? Kind::kPhysical : Kind::kWavelength};
  }

  bool Spectrum() const { return kind == Kind::kSpectrum; }
  bool Physical() const { return kind == Kind::kPhysical; }
  // The unit after the top Y label: wavelengths are in pm; physical
  // quantities (live or recorded) and spectra carry no fixed unit.
  QString Unit() const { return kind == Kind::kWavelength ? QStringLiteral("pm") : QString(); }
  // Whether a stored sample keeps its value: a physical value follows the
  // sensor's calibration and its compensating sensor's present reading,
  // which change at any time, so what is drawn from it is never kept.
  bool Stable() const { return kind != Kind::kPhysical; }
  // Values of samples v[0 .. n) of a slot, in place.
  void Convert(const Tables& t, int channel, int sensor, float* v, int n) const {
    if (kind != Kind::kPhysical) return;
    for (int k = 0; k < n; ++k) v[k] = PhysicalValue(t, channel, sensor, v[k]);
  }
  bool operator==(const CurveQuantity&) const = default;
};

}  // namespace fbg::ui
