// The graph saved for a report: PNG at the area's size and twice it, SVG, the
// clipboard; the file name comes through the prompts, as the operator gives it.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include "tests/support/image_pixels.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/graph/graph_view.h"

namespace fbg::test {
namespace {

class GraphExportTest : public DialogTest {
 protected:
  void SetUp() override {
    StartDialog();
    graph = dialog->findChild<ui::GraphView*>();
    ASSERT_NE(graph, nullptr);
    GiveHistory(0, 0, 40, [](int i) { return 1550000.0f + 300.0f * static_cast<float>(i % 5); });
    dialog->Link().State().DataArrived = 1;
    dialog->RefreshPass();
    ASSERT_FALSE(graph->LastImage().isNull());
  }
  QString PathOf(const char* name) const { return QString::fromStdString((dir / name).string()); }
  static int NonWhite(const QImage& image) {
    return CountPixels(image, [](QRgb p) { return (p & 0xffffff) != 0xffffff; });
  }
  // Pixels of the curve's colour (pure red in the single-curve drawing is
  // not assumed: any strongly coloured pixel counts, black and grey do not).
  static int Coloured(const QImage& image) {
    return CountPixels(image, [](QRgb p) { return QColor(p).saturation() > 100; });
  }

  ui::GraphView* graph = nullptr;
};

TEST_F(GraphExportTest, PngAtTheAreaSizeIsThePictureShownAndTwiceItIsSharper) {
  prompts.saveAnswer = PathOf("graph.png");
  emit graph->SaveImageRequested(1);
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
  QImageReader one(prompts.saveAnswer);
  EXPECT_EQ(one.format(), "png");
  const QImage shown = one.read();
  ASSERT_FALSE(shown.isNull()) << one.errorString().toStdString();
  EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), graph->LastImage());

  prompts.saveAnswer = PathOf("graph2.png");
  emit graph->SaveImageRequested(2);
  QImageReader two(prompts.saveAnswer);
  const QImage doubled = two.read();
  ASSERT_FALSE(doubled.isNull()) << two.errorString().toStdString();
  EXPECT_EQ(doubled.size(), graph->size() * 2);
  // Axes, labels and the curve are all there, drawn with twice the pixels.
  EXPECT_GT(Coloured(doubled), Coloured(shown));
  EXPECT_GT(NonWhite(doubled), NonWhite(shown));
}

TEST_F(GraphExportTest, SvgIsReadableAndDrawsTheCurveAndAxes) {
  prompts.saveAnswer = PathOf("graph.svg");
  emit graph->SaveImageRequested(1);
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
  QFile file(prompts.saveAnswer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray xml = file.readAll();
  // Vector lines, not a picture wrapped in SVG.
  EXPECT_TRUE(xml.contains("<polyline")) << xml.left(400).toStdString();
  EXPECT_FALSE(xml.contains("<image"));
  QSvgRenderer svg(prompts.saveAnswer);
  ASSERT_TRUE(svg.isValid());
  // Its user units are the area's pixels (the physical size is in mm).
  EXPECT_EQ(svg.viewBox(), QRect(QPoint(0, 0), graph->size()));
  QImage drawn(graph->size(), QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QPainter painter(&drawn);
  svg.render(&painter);
  painter.end();
  EXPECT_GT(Coloured(drawn), 0);
  EXPECT_GT(NonWhite(drawn), Coloured(drawn));  // axes and labels in black
}

TEST_F(GraphExportTest, CancelWritesNothingAndAnUnwritablePlaceIsReported) {
  prompts.saveAnswer.clear();
  emit graph->SaveImageRequested(1);
  EXPECT_TRUE(prompts.messages.isEmpty());
  EXPECT_EQ(prompts.proposed.size(), 1);

  for (const char* name : {"no-such-folder/graph.png", "no-such-folder/graph.svg"}) {
    prompts.messages.clear();
    prompts.saveAnswer = PathOf(name);
    emit graph->SaveImageRequested(1);
    ASSERT_EQ(prompts.messages.size(), 1) << name;
    EXPECT_TRUE(prompts.messages[0].contains(prompts.saveAnswer)) << name;
    EXPECT_FALSE(QFile::exists(prompts.saveAnswer)) << name;
  }
}

TEST_F(GraphExportTest, CopyPutsThePictureShownOnTheClipboard) {
  QGuiApplication::clipboard()->clear();
  graph->CopyPicture();
  EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
            graph->LastImage());
}

}  // namespace
}  // namespace fbg::test
