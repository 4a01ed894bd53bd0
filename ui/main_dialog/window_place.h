#pragma once
// Where the main window goes at start: its saved place and size, kept on the
// screen it was on (a screen since removed, a smaller resolution, a saved
// size below the window's minimum all give a place that is fully usable).
// Pure arithmetic, so that it is tested without a display.

#include <QMargins>
#include <QRect>

namespace fbg::ui {

// saved: the frame's top-left corner and the window's size as stored; an
// empty size means none was stored. available: the free area of the screen
// (without task bars). minimum: the window's minimum size. Returns the place
// and size to take: the saved size cut to the screen and not below minimum,
// moved only as far as needed to lie on the screen; with nothing saved,
// `first` centred on the screen and cut to it.
// frame: what the window manager adds around the window (title bar and
// borders); the framed window is what must lie on the screen.
QRect PlaceWindow(const QRect& saved, const QRect& available, const QSize& minimum,
                  const QSize& first, const QMargins& frame);

}  // namespace fbg::ui
