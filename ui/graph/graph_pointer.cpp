#include "ui/graph/graph_pointer.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_readout.h"
#include "ui/graph/graph_style.h"

namespace fbg::ui {

namespace {
const QColor kCrossColour(96, 96, 96);
const QColor kLabelFrame(128, 128, 128);
const QColor kLabelGround(255, 255, 224);
constexpr int kLabelOffset = 12;  // from the pointer to the label's corner
constexpr int kLabelPad = 3;
}  // namespace

// Paints the cross-hair and the label over the graph; transparent for the
// mouse, and painting nothing while the pointer is off the plot. The text is
// computed at every paint, so a label under a still pointer follows the data
// each time a pass repaints the graph.
class ReadoutOverlay : public QWidget {
 public:
  ReadoutOverlay(QWidget* view, const PointedPicture* picture) : QWidget(view), picture_(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(view->rect());
  }

  void PointAt(QPoint at) {
    active_ = true;
    at_ = at;
    update();
  }
  void Off() {
    if (!active_) return;
    active_ = false;
    update();
  }
  Readout Now() const {
    if (!active_) return Readout{};
    return picture_->ReadoutOfPixel(at_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Readout r = Now();
    if (!r.shown) return;
    const GraphLayout& l = picture_->LastLayout();
    QPainter p(this);
    QPen cross = ThinPen(kCrossColour);
    cross.setStyle(Qt::DashLine);
    p.setPen(cross);
    p.drawLine(at_.x(), kGraphMargin, at_.x(), AxisY(l.h));
    p.drawLine(l.plot.left, at_.y(), l.plot.Right(), at_.y());

    p.setFont(GraphFont());
    const QFontMetrics fm = p.fontMetrics();
    const QStringList lines = r.text.split(QLatin1Char('\n'));
    int textWidth = 0;
    for (const QString& line : lines) textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    QRect box(0, 0, textWidth + 2 * kLabelPad,
              static_cast<int>(lines.size()) * fm.height() + 2 * kLabelPad);
    // Beside the pointer, on whichever side keeps it inside the graph.
    int x = at_.x() + kLabelOffset;
    int y = at_.y() + kLabelOffset;
    if (x + box.width() > width()) x = at_.x() - kLabelOffset - box.width();
    if (y + box.height() > height()) y = at_.y() - kLabelOffset - box.height();
    box.moveTo(std::max(0, x), std::max(0, y));
    p.fillRect(box, kLabelGround);
    p.setPen(kLabelFrame);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    for (int k = 0; k < lines.size(); ++k) {
      DrawTextAt(p, box.left() + kLabelPad, box.top() + kLabelPad + k * fm.height(), lines[k]);
    }
  }

 private:
  const PointedPicture* picture_;
  bool active_ = false;
  QPoint at_;
};

Readout PointedPicture::ReadoutOfPixel(QPoint at) const {
  if (LastTables() == nullptr) return Readout{};
  return ReadoutAt(*LastTables(), LastLayout(), LastOptions(), at);
}

GraphPointer::GraphPointer(QWidget* view, const PointedPicture* picture)
    : QObject(view), view_(view), picture_(picture), overlay_(new ReadoutOverlay(view, picture)) {
  view->setMouseTracking(true);
  view->installEventFilter(this);
}

QString GraphPointer::ReadoutText() const { return overlay_->Now().text; }

bool GraphPointer::LegendPress(QPoint at) {
  // A recording's picture is drawn without tables; the layout says what is shown.
  if (!picture_->LastLayout().drawn) return false;
  for (const LegendHit& hit : picture_->LastLayout().legend) {
    if (hit.rect.contains(at)) {
      emit LegendClicked(hit.channel, hit.sensor);
      return true;
    }
  }
  return false;
}

bool GraphPointer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      overlay_->PointAt(at);
      break;
    }
    case QEvent::Leave:
      overlay_->Off();
      break;
    case QEvent::Resize:
      overlay_->setGeometry(view_->rect());
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // A double click on a legend line is two clicks: the curve comes back.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier &&
          LegendPress(mouse->position().toPoint())) {
        return true;
      }
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace fbg::ui
