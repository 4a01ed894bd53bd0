// The graph showing a recording read back from its file: the file written by
// the recorder's own row writer into a temporary folder, opened by the
// review reader, shown by a real GraphView on Qt's offscreen platform.

#include "ui/graph/graph_recording.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "review/recording_reader.h"
#include "tests/review/review_rows.h"
#include "tests/ui_display/display_fixture.h"
#include "ui/graph/graph_view.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/recording_source.h"

namespace fbg::ui::test {
namespace {

constexpr int64_t kStartNs = 1'780'000'000'123'000'000;  // a Tuesday in 2026
constexpr int64_t kRowStepNs = 7'000'000;                // 7 ms apart

struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/fbg-graph-recording-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Writes rows made by make(row) with the recorder's row writer; returns
// their texts' time fields.
template <typename Make>
std::vector<std::string> WriteRows(const std::string& path, int64_t rows, Make make,
                                   RecordTimeFormat format = RecordTimeFormat::Milliseconds) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::string> times;
  for (int64_t r = 0; r < rows; ++r) {
    const std::unique_ptr<RecordSample> s = make(r);
    const std::string text = fbg::test::RowText(*s, format);
    times.push_back(text.substr(0, text.find(',')));
    out << text;
  }
  return times;
}

std::unique_ptr<review::RecordingReader> OpenAndRead(const std::string& path,
                                                     int64_t baseRows = 0) {
  auto opened = review::RecordingReader::Open(path, baseRows);
  EXPECT_TRUE(opened) << opened.Reason();
  std::unique_ptr<review::RecordingReader> reader = std::move(*opened);
  QElapsedTimer waited;
  waited.start();
  while (!reader->Finished() && waited.elapsed() < 30000) QTest::qWait(5);
  EXPECT_TRUE(reader->Finished());
  return reader;
}

class GraphRecording : public DisplayTest {};

// The window-level test in its graph form: the whole run first, then one
// row under the cursor, its value and time as the file has them (whole
// seconds spread over their rows, and said to be approximate), and the
// view's CSV of the rows shown, from the file's values.
TEST_F(GraphRecording, ZoomsToOneRowAndTheReadoutGivesItsValueAndTime) {
  for (const RecordTimeFormat format :
       {RecordTimeFormat::Milliseconds, RecordTimeFormat::Seconds}) {
    SCOPED_TRACE(static_cast<int>(format));
    TempDir dir;
    const std::string path = dir.path + "/run.csv";
    const std::vector<int> channels = {0, 3};
    std::vector<std::vector<float>> expected;
    const std::vector<std::string> times = WriteRows(
        path, 3000,
        [&](int64_t r) {
          auto s = fbg::test::MakeSample(kStartNs + r * kRowStepNs, channels, r);
          expected.push_back(fbg::test::ExpectedSeries(*s));
          return s;
        },
        format);
    const auto reader = OpenAndRead(path);
    ASSERT_EQ(reader->Rows(), 3000);

    GraphView view;
    view.resize(900, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy views(&view, &GraphView::ViewChanged);
    view.ShowRecording(reader.get());
    EXPECT_EQ(view.ShownRecording(), reader.get());
    ASSERT_EQ(views.count(), 1);
    EXPECT_TRUE(view.View().zoomed);
    EXPECT_EQ(view.View().xFirst, 0.0);
    EXPECT_EQ(view.View().xLast, 2999.0);
    EXPECT_TRUE(view.LastLayout().drawn);
    // The legend's lines answer clicks with no pass of the window drawn.
    ASSERT_FALSE(view.LastLayout().legend.empty());
    const LegendHit hit = view.LastLayout().legend.front();
    QSignalSpy legend(&view, &GraphView::LegendLineClicked);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, hit.rect.center());
    ASSERT_EQ(legend.count(), 1);
    EXPECT_EQ(legend.first().at(0).toInt(), hit.channel);
    EXPECT_EQ(legend.first().at(1).toInt(), hit.sensor);

    // Row 1234, and a sensor whose value there no other sensor comes near.
    const int64_t row = 1234;
    int chosen = -1;
    for (int slot = 0; slot < kSensorSlotCount && chosen < 0; ++slot) {
      const float v = expected[row][review::SeriesOf(slot, review::Quantity::Wavelength)];
      if (std::isnan(v)) continue;
      bool alone = true;
      for (int other = 0; other < kSensorSlotCount; ++other) {
        const float w = expected[row][review::SeriesOf(other, review::Quantity::Wavelength)];
        if (other != slot && !std::isnan(w) && std::fabs(w - v) < 2.0f) alone = false;
      }
      if (alone) chosen = slot;
    }
    ASSERT_GE(chosen, 0);
    const float value = expected[row][review::SeriesOf(chosen, review::Quantity::Wavelength)];
    GraphViewport one;
    one.zoomed = true;
    one.xFirst = row - 1.0;
    one.xLast = row + 1.0;
    one.yMin = value - 4.0f;
    one.yMax = value + 4.0f;
    view.SetView(one);
    EXPECT_EQ(view.View(), one);
    ASSERT_EQ(views.count(), 2);

    const GraphLayout& l = view.LastLayout();
    const QPoint at(l.plot.left + l.plot.width / 2, ValueToY(value, l.yMin, l.yMax, l.h));
    QTest::mouseMove(&view, at - QPoint(5, 5));  // a move, whatever the last view saw
    QTest::mouseMove(&view, at);
    QApplication::processEvents();
    const QString text = view.Pointer().ReadoutText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("行 1234\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(times[row]))) << text.toStdString();
    const bool approximate = format == RecordTimeFormat::Seconds;
    EXPECT_EQ(reader->TimesApproximate(), approximate);
    EXPECT_EQ(text.contains(QStringLiteral("(时间为近似值)")), approximate) << text.toStdString();
    const QString line = QStringLiteral("CH:%1 S:%2  %3 pm")
                             .arg(chosen / kSensorsPerChannel + 1)
                             .arg(chosen % kSensorsPerChannel + 1)
                             .arg(static_cast<double>(value), 0, 'f', 3);
    EXPECT_TRUE(text.endsWith(line)) << text.toStdString() << " / " << line.toStdString();

    // The physical value as the file stored it, not converted again with
    // today's parameters (the tables have none).
    O().DrawPhysical = true;
    O().View = view.View();
    ASSERT_TRUE(view.GraphPass(T(), O()).drawn);
    O().DrawPhysical = false;
    const float stored = expected[row][review::SeriesOf(chosen, review::Quantity::Value)];
    const GraphLayout& pl = view.LastLayout();
    const QPoint onValue(pl.plot.left + pl.plot.width / 2,
                         ValueToY(stored, pl.yMin, pl.yMax, pl.h));
    QTest::mouseMove(&view, onValue - QPoint(3, 3));
    QTest::mouseMove(&view, onValue);
    QApplication::processEvents();
    const QString physical = view.Pointer().ReadoutText();
    EXPECT_TRUE(
        physical.contains(QStringLiteral("  %1").arg(static_cast<double>(stored), 0, 'f', 3)))
        << physical.toStdString() << " / " << stored;
    EXPECT_FALSE(physical.contains(QStringLiteral(" pm"))) << physical.toStdString();
    view.SetView(one);

    // The view's CSV: rows 1233 .. 1235, every curve, the file's values.
    const QString csv = QString::fromStdString(dir.path + "/view.csv");
    QString error;
    ASSERT_TRUE(view.WriteDataCsv(csv, T(), O(), &error)) << error.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three rows, the empty end
    const QList<QByteArray> header = lines[0].split(',');
    for (int k = 1; k <= 3; ++k) {
      const QList<QByteArray> fields = lines[k].split(',');
      ASSERT_EQ(fields.size(), header.size());
      const int64_t r = fields[1].toLongLong();
      EXPECT_EQ(r, row - 2 + k);
      for (int c = 2; c < fields.size(); ++c) {
        int channel = 0, sensor = 0;
        ASSERT_EQ(std::sscanf(header[c].constData(), "CH%d-S%d", &channel, &sensor), 2);
        const float want = expected[r][review::SeriesOf(SensorIndex(channel - 1, sensor - 1),
                                                        review::Quantity::Wavelength)];
        if (std::isnan(want)) {
          EXPECT_TRUE(fields[c].isEmpty());
        } else {
          EXPECT_EQ(fields[c].toFloat(), want) << header[c].constData() << " row " << r;
        }
      }
    }
    view.ShowRecording(nullptr);
  }
}

// A plain source over values in memory: the rows themselves.
class RowsInMemory final : public SampleSource {
 public:
  explicit RowsInMemory(std::vector<float> v) : v_(std::move(v)) {}
  int64_t FirstFrame() const override { return 0; }
  int Count() const override { return static_cast<int>(v_.size()); }
  void Read(int64_t from, int64_t to, float* out) const override {
    std::copy(v_.begin() + from, v_.begin() + to, out);
  }
  std::optional<int64_t> TimeOf(int64_t) const override { return std::nullopt; }

 private:
  std::vector<float> v_;
};

// Far out, a column's extremes come from the summary; where its columns
// start on the blocks' bounds and the joins between them run inside their
// spans, they draw what every row draws.
TEST_F(GraphRecording, CurvesFromTheSummaryDrawTheRowsPixels) {
  TempDir dir;
  const std::string path = dir.path + "/summary.csv";
  constexpr int kWidth = 150;
  constexpr int64_t kBlock = 64;
  constexpr int64_t kRows = kWidth * kBlock;
  // Two periods a block over a slow drift, each sensor its own.
  auto wavelength = [](int64_t r, int k) {
    return 1550000.0f + static_cast<float>(k * 3) +
           std::round(8.0f * (30.0f * std::sin(static_cast<float>(r) * 0.19634954f) +
                              0.004f * static_cast<float>(r))) /
               8.0f;
  };
  std::vector<std::vector<float>> rows(3);
  WriteRows(path, kRows, [&](int64_t r) {
    auto s = fbg::test::MakeSample(kStartNs + r * kRowStepNs, {0}, r);
    for (int k = 0; k < kSensorsPerChannel; ++k) {
      s->wavelength[SensorIndex(0, k)] = wavelength(r, k);
      if (k < 3) rows[k].push_back(wavelength(r, k));
    }
    return s;
  });
  const auto reader = OpenAndRead(path, kBlock);
  ASSERT_EQ(reader->Rows(), kRows);

  RecordingRows recorded(*reader);
  recorded.Take();
  const PlotArea plot{40, kWidth};
  const int h = 300;
  GraphViewport v;
  v.zoomed = true;
  v.xFirst = 0;
  v.xLast = kWidth * kBlock;
  v.yMin = 1549950.0f;
  v.yMax = 1550070.0f;
  ASSERT_TRUE(recorded.Prepare(0, kRows, kWidth));
  EXPECT_FALSE(recorded.Holds(0, kRows));  // the summary answers
  auto draw = [&](const SampleSource& source) {
    QImage image(plot.Right() + 40, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    const PixelTarget pixels = PixelTarget::Of(image);
    QPainter painter(&image);
    ZoomedCurveBuffers buffers;
    const ZoomedTarget target{painter, pixels, plot, h, v, CurveDrawing::kPerColumn,
                              buffers, nullptr};
    ZoomedRow row;
    row.source = &source;
    DrawZoomedCurve(target, 0, row);
    painter.end();
    return image;
  };
  // The pixels where two pictures differ, for the message.
  auto differences = [](const QImage& a, const QImage& b) {
    std::string out;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        if (a.pixel(x, y) != b.pixel(x, y) && out.size() < 400)
          out += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    }
    return out;
  };
  for (int k = 0; k < 3; ++k) {
    const RecordingSource fromSummary(
        recorded, review::SeriesOf(SensorIndex(0, k), review::Quantity::Wavelength));
    const RowsInMemory fromRows(rows[k]);
    const QImage a = draw(fromSummary);
    const QImage b = draw(fromRows);
    EXPECT_TRUE(a == b) << "sensor " << k << ":" << differences(a, b);
    // Something was drawn: the curve crosses the plot.
    EXPECT_NE(a, draw(RowsInMemory({})));
  }
}

// Showing a recording takes nothing from the live picture: the return to
// live draws it again as it was, not zoomed.
TEST_F(GraphRecording, ReturnToLiveRestoresTheLivePicture) {
  TempDir dir;
  const std::string path = dir.path + "/live.csv";
  WriteRows(path, 500,
            [](int64_t r) { return fbg::test::MakeSample(kStartNs + r * kRowStepNs, {1}, r); });
  const auto reader = OpenAndRead(path);
  std::vector<float> samples;
  for (int i = 0; i < 300; ++i) samples.push_back(1530000.0f + 40.0f * std::sin(i * 0.05f));
  AddSensor(0, 0, samples);
  AddSensor(0, 1, samples);
  O().GraphYMin = 1529900.0f;
  O().GraphYMax = 1530100.0f;

  GraphView view;
  view.resize(700, 360);
  ASSERT_TRUE(view.GraphPass(T(), O()).drawn);
  const QImage live = view.LastImage().copy();

  QSignalSpy views(&view, &GraphView::ViewChanged);
  view.ShowRecording(reader.get());
  EXPECT_NE(view.LastImage(), live);
  // The window's passes draw the recording, not the tables.
  O().View = view.View();
  ASSERT_TRUE(view.GraphPass(T(), O()).drawn);
  EXPECT_NE(view.LastImage(), live);
  EXPECT_TRUE(view.LastLayout().absoluteX);
  // The recording's sensors, chosen by the window's options: all 30 of
  // channel 2 (sensors without a reading in some rows included), one in
  // single-sensor mode, none with the channel's box cleared.
  EXPECT_EQ(view.LastLayout().legend.size(), 30u);
  O().SingleSensorMode = true;
  O().SelectedChannel = 1;
  O().SelectedSensor = 4;
  ASSERT_TRUE(view.GraphPass(T(), O()).drawn);
  ASSERT_EQ(view.LastLayout().legend.size(), 1u);
  EXPECT_EQ(view.LastLayout().legend[0].channel, 1);
  EXPECT_EQ(view.LastLayout().legend[0].sensor, 4);
  O().SingleSensorMode = false;
  O().ChannelShown[1] = 0;
  ASSERT_TRUE(view.GraphPass(T(), O()).drawn);
  EXPECT_TRUE(view.LastLayout().legend.empty());
  O().ChannelShown[1] = 1;

  view.ShowRecording(nullptr);
  EXPECT_EQ(view.ShownRecording(), nullptr);
  EXPECT_FALSE(view.View().zoomed);
  ASSERT_GE(views.count(), 2);
  EXPECT_FALSE(views.last().at(0).value<GraphViewport>().zoomed);
  EXPECT_EQ(view.LastImage(), live);
}

// A recording still being read is drawn as far as it is read, and the view
// follows it by itself until the reading ends, with no window pass.
TEST_F(GraphRecording, ARecordingStillBeingReadDrawsWhatIsRead) {
  TempDir dir;
  const std::string path = dir.path + "/long.csv";
  std::vector<int> all;
  for (int c = 0; c < kChannelCount; ++c) all.push_back(c);
  constexpr int64_t kRows = 1500;
  WriteRows(path, kRows,
            [&](int64_t r) { return fbg::test::MakeSample(kStartNs + r * kRowStepNs, all, r); });
  auto opened = review::RecordingReader::Open(path);
  ASSERT_TRUE(opened) << opened.Reason();
  const std::unique_ptr<review::RecordingReader> reader = std::move(*opened);

  GraphView view;
  view.resize(800, 400);
  QSignalSpy redrawn(&view, &GraphView::RecordingRedrawn);
  view.ShowRecording(reader.get());
  const int64_t shownRows = static_cast<int64_t>(view.View().xLast) + 1;
  EXPECT_LE(shownRows, std::max<int64_t>(reader->Rows(), 3));
  EXPECT_TRUE(view.LastLayout().drawn);

  QElapsedTimer waited;
  waited.start();
  while (view.View().xLast < kRows - 1 && waited.elapsed() < 30000) QTest::qWait(20);
  EXPECT_TRUE(reader->Finished());
  EXPECT_EQ(view.View().xLast, kRows - 1.0);
  EXPECT_GE(redrawn.count(), 2);
  // The timer stopped with the reading.
  const int count = redrawn.count();
  QTest::qWait(300);
  EXPECT_EQ(redrawn.count(), count);
  view.ShowRecording(nullptr);
}

}  // namespace
}  // namespace fbg::ui::test
