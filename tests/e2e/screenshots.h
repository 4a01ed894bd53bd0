#pragma once
// The pictures of the README, taken from real runs of the window against the
// simulator: live trends, spectra, a zoomed view, and the sensor parameter dialog.

#include <filesystem>

namespace fbg::e2e {

// Writes trends.png, intensity.png (the spectra), graph-zoomed.png and param-dialog.png
// (and the English trends-en.png, param-dialog-en.png) into folder. Returns the exit
// code: 0 when all were written.
int TakeScreenshots(const std::filesystem::path& folder);

}  // namespace fbg::e2e
