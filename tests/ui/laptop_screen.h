#pragma once
// The screen the laptop tests run on (laptop_screen_main.cpp).

#include <QSize>

namespace fbg::test {

// 1280 x 720 with a 40-pixel task bar.
inline const QSize kLaptopScreen(1280, 680);
// Room a window manager's frame takes around a window: title bar and borders.
inline constexpr int kFrameHeight = 32;
inline constexpr int kFrameWidth = 8;

}  // namespace fbg::test
