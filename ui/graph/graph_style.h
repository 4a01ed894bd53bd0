#pragma once
// Colours, pens and the font of the graph.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QString>
#include <array>

namespace fbg::ui {

// Curves take these in turn, in channel-then-sensor order.
inline constexpr int kCurveColourCount = 4;
inline const std::array<QColor, kCurveColourCount>& CurveColours() {
  static const std::array<QColor, kCurveColourCount> colours = {
      QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0), QColor(0, 255, 0)};
  return colours;
}

inline const QColor kAxisColour(128, 128, 128);
inline constexpr int kGraphFontPoints = 8;

// One-pixel solid pen, drawn without antialiasing like every line of the graph.
inline QPen ThinPen(const QColor& colour) {
  QPen pen(colour);
  pen.setWidth(1);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

inline QFont GraphFont() {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(kGraphFontPoints);
  // Solid glyphs in the exact legend colours, like every other pixel drawn.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// Text with its top-left corner at (x, top), in the painter's present pen
// colour and font.
inline void DrawTextAt(QPainter& painter, int x, int top, const QString& text) {
  painter.drawText(x, top + painter.fontMetrics().ascent(), text);
}

}  // namespace fbg::ui
