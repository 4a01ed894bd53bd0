// A recording shown in the window: opened with "打开记录..." as --open does
// it (ShowOpenedRecording), the banner says what is shown, "返回实时" closes
// it, cancel stops a long reading, "跳到时间" and the overview move the view,
// and a file that cannot be shown changes nothing but says why.
//
// The view the window asks for is RecordingView::RequestedView; the graph
// takes it as its own (GraphView::View), and its read-out gives back a row
// of the opened file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>

#include "review/recording_reader.h"
#include "tests/review/review_files.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_view.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/recording_view/banner_text.h"
#include "ui/recording_view/overview_strip.h"
#include "ui/recording_view/recording_banner.h"
#include "ui/recording_view/recording_view.h"

namespace fbg::test {
namespace {

constexpr int64_t kStartNs = 1'797'130'245'000'000'000;  // a whole second
constexpr int64_t kNs = 1'000'000'000;
constexpr int64_t kTenthNs = 100'000'000;

class RecordingWindowTest : public DialogTest {
 protected:
  RecordingWindowTest() { StartDialog(); }

  ui::RecordingView& Review() { return *dialog->Review(); }
  ui::RecordingBanner& Banner() { return Review().Banner(); }
  ui::GraphView& Graph() { return *dialog->findChild<ui::GraphView*>(); }

  // rows at 10 a second from kStartNs, with a damaged line after the first
  // `damagedAfter` rows when >= 0.
  std::string WriteRun(const std::string& name, int64_t rows, RecordTimeFormat format,
                       int64_t damagedAfter = -1) {
    const std::string path = (dir / name).string();
    std::ofstream out(path, std::ios::binary);
    const auto samples = Samples(rows, kStartNs, kTenthNs, {0, 1});
    out << HeaderText(*samples.front());
    for (int64_t r = 0; r < rows; ++r) {
      if (r == damagedAfter) out << "2026-01-01 10:00:00,1,15x0.0000,\r\n";
      out << RowText(*samples[static_cast<size_t>(r)], format);
    }
    return path;
  }

  // Opens path with the button, as the operator does, and waits until it is read.
  void OpenAndRead(const std::string& path) {
    prompts.openAnswer = QString::fromStdString(path);
    Click(ui::ids::kOpenRecording);
    ASSERT_TRUE(Review().Shown()) << prompts.messages.join(QStringLiteral("; ")).toStdString();
    WaitUntilRead(*Review().Reader());
    Review().Update();
  }

  QString BannerText() { return Banner().Text()->text(); }
};

TEST_F(RecordingWindowTest, TheBannerSaysWhatIsShown) {
  struct Case {
    RecordTimeFormat format;
    bool approximate;
  };
  for (const Case c :
       {Case{RecordTimeFormat::Milliseconds, false}, Case{RecordTimeFormat::Seconds, true}}) {
    const std::string path = WriteRun("run.csv", 1000, c.format, 500);
    OpenAndRead(path);
    EXPECT_TRUE(Review().isVisibleTo(dialog.get()));
    EXPECT_EQ(Graph().ShownRecording(), Review().Reader());
    const QString text = BannerText();
    EXPECT_TRUE(text.contains(QStringLiteral("记录: run.csv"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("个文件"))) << text.toStdString();
    EXPECT_TRUE(text.contains(ui::LocalTimeText(kStartNs) + QStringLiteral(" 至 ") +
                              ui::LocalTimeText(kStartNs + 999 * kTenthNs).mid(11)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1000 行"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("已跳过 1 行"))) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("时间为近似值")), c.approximate) << text.toStdString();
    EXPECT_FALSE(Banner().Progress()->isVisibleTo(dialog.get()));
    EXPECT_FALSE(Banner().CancelButton()->isVisibleTo(dialog.get()));
  }
}

TEST_F(RecordingWindowTest, NoSkippedCountWhenNothingWasSkipped) {
  OpenAndRead(WriteRun("clean.csv", 200, RecordTimeFormat::Milliseconds));
  EXPECT_TRUE(BannerText().contains(QStringLiteral("200 行")));
  EXPECT_FALSE(BannerText().contains(QStringLiteral("已跳过")));
}

TEST_F(RecordingWindowTest, BackToLiveClosesTheRecordingInOneClick) {
  OpenAndRead(WriteRun("run.csv", 300, RecordTimeFormat::Milliseconds));
  Banner().BackToLiveButton()->click();
  EXPECT_FALSE(Review().Shown());
  EXPECT_EQ(Review().Reader(), nullptr);
  EXPECT_EQ(Graph().ShownRecording(), nullptr);
  EXPECT_FALSE(Review().isVisibleTo(dialog.get()));
  EXPECT_FALSE(Graph().View().zoomed);
  EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(RecordingWindowTest, CancelStopsALongReadingAndKeepsWhatWasRead) {
  // A run of two files whose newer one is a pipe: the reading waits in it
  // until the test writes, so the cancel comes while it reads whatever the
  // machine's load.
  constexpr int64_t kRowsRead = 640, kRowsAfterCancel = 4;
  const std::string closed = (dir / "long-20260101-000000.csv").string();
  {
    std::ofstream out(closed, std::ios::binary);
    for (const auto& s : Samples(kRowsRead, kStartNs, 1'000'000, {0, 1, 2, 3, 4, 5, 6, 7})) {
      out << RowText(*s, RecordTimeFormat::EpochNs);
    }
  }
  const std::string live = (dir / "long.csv").string();
  ASSERT_EQ(mkfifo(live.c_str(), 0600), 0) << std::strerror(errno);
  // Held open for reading and writing, the pipe never makes the reading wait
  // to open it, only to read from it; closed at the end, it lets any reading
  // still waiting end.
  struct PipeEnd {
    int fd;
    ~PipeEnd() { close(fd); }
  } pipe{open(live.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)};
  ASSERT_GE(pipe.fd, 0) << std::strerror(errno);
  auto opened = review::RecordingReader::Open(closed);
  ASSERT_TRUE(opened);
  ASSERT_EQ((*opened)->Files().size(), 2u);
  dialog->ShowOpenedRecording(std::move(*opened), false);
  ASSERT_TRUE(Banner().CancelButton()->isVisibleTo(dialog.get()));
  Banner().CancelButton()->click();
  {
    // Rows the reading would take if it went on; a single channel each keeps
    // them inside one pipe write.
    std::string more;
    for (const auto& s : Samples(kRowsAfterCancel, kStartNs + kNs, 1'000'000, {0})) {
      more += RowText(*s, RecordTimeFormat::EpochNs);
    }
    ASSERT_LE(more.size(), size_t{PIPE_BUF});
    ASSERT_EQ(write(pipe.fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
  }
  WaitUntilRead(*Review().Reader());
  Review().Update();
  EXPECT_EQ(Review().Reader()->Outcome().Reason(), "cancelled");
  EXPECT_LE(Review().Reader()->Rows(), kRowsRead);  // none of the rows after it
  EXPECT_TRUE(Review().Shown());                    // what was read stays shown
  EXPECT_EQ(Review().Strip().RowsShown(), Review().Reader()->Rows());
  EXPECT_TRUE(BannerText().contains(QStringLiteral("读取已取消"))) << BannerText().toStdString();
  EXPECT_FALSE(Banner().Progress()->isVisibleTo(dialog.get()));
  EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(';').toStdString();
}

TEST_F(RecordingWindowTest, JumpToTimeCentresTheViewOnThatRow) {
  OpenAndRead(WriteRun("run.csv", 1000, RecordTimeFormat::Milliseconds));
  const review::RecordingReader& reader = *Review().Reader();
  // 50 s into the run, typed as a clock time.
  const QString clock = ui::LocalTimeText(kStartNs + 50 * kNs).mid(11);
  Banner().JumpField()->setText(clock);
  Banner().JumpButton()->click();
  ASSERT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(';').toStdString();
  const ui::GraphViewport first = Review().RequestedView();
  EXPECT_EQ(Graph().View(), first);
  const int64_t row = reader.RowAtTime(kStartNs + 50 * kNs);
  EXPECT_EQ(row, 500);
  EXPECT_TRUE(first.zoomed);
  EXPECT_DOUBLE_EQ((first.xFirst + first.xLast) / 2, 500.0);
  EXPECT_DOUBLE_EQ(first.xLast - first.xFirst, 100.0);  // a tenth of the run
  EXPECT_EQ(Review().Strip().MarkedColumns().first >= 0, true);

  // Then a date and time, with Enter: the width is kept.
  Banner().JumpField()->setText(ui::LocalTimeText(kStartNs + 97 * kNs));
  QTest::keyClick(Banner().JumpField(), Qt::Key_Return);
  const ui::GraphViewport second = Review().RequestedView();
  EXPECT_DOUBLE_EQ(second.xLast - second.xFirst, 100.0);
  EXPECT_DOUBLE_EQ(second.xLast, 999.0);  // held at the run's end

  // Outside the run, or no time: a message, and the view stays.
  for (const QString& text :
       {ui::LocalTimeText(kStartNs + 3600 * kNs).mid(11), ui::LocalTimeText(kStartNs - 3600 * kNs),
        QStringLiteral("half past ten")}) {
    prompts.messages.clear();
    Banner().JumpField()->setText(text);
    Banner().JumpButton()->click();
    ASSERT_EQ(prompts.messages.size(), 1) << text.toStdString();
    EXPECT_TRUE(prompts.messages.front().contains(QStringLiteral("不在记录的时间范围内")) ||
                prompts.messages.front().contains(QStringLiteral("不是时间")))
        << prompts.messages.front().toStdString();
    EXPECT_EQ(Review().RequestedView(), second) << text.toStdString();
  }
}

TEST_F(RecordingWindowTest, ZoomedToOneRowTheReadoutGivesTheFilesRowBack) {
  const std::string path = (dir / "run.csv").string();
  const std::vector<std::vector<float>> expected =
      WriteRows(path, Samples(1000, kStartNs, kTenthNs, {0, 1}),
                FileForm{RecordTimeFormat::Milliseconds, true, true});
  OpenAndRead(path);
  // Jump to row 700 as the operator does, then close in on it.
  Banner().JumpField()->setText(ui::LocalTimeText(kStartNs + 70 * kNs));
  Banner().JumpButton()->click();
  ASSERT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(';').toStdString();
  const int64_t row = 700;
  ASSERT_DOUBLE_EQ((Graph().View().xFirst + Graph().View().xLast) / 2, row);
  // A sensor whose value at the row no other sensor comes near.
  const std::vector<float>& at = expected[row];
  int chosen = -1;
  for (int slot = 0; slot < kSensorSlotCount && chosen < 0; ++slot) {
    const float v = at[review::SeriesOf(slot, review::Quantity::Wavelength)];
    bool alone = !std::isnan(v);
    for (int other = 0; other < kSensorSlotCount && alone; ++other) {
      const float w = at[review::SeriesOf(other, review::Quantity::Wavelength)];
      alone = other == slot || std::isnan(w) || std::fabs(w - v) >= 2.0f;
    }
    if (alone) chosen = slot;
  }
  ASSERT_GE(chosen, 0);
  const float value = at[review::SeriesOf(chosen, review::Quantity::Wavelength)];
  ui::GraphViewport one = Graph().View();
  one.xFirst = row - 1.0;
  one.xLast = row + 1.0;
  one.yMin = value - 4.0f;
  one.yMax = value + 4.0f;
  Graph().SetView(one);
  ASSERT_EQ(Graph().View(), one);
  EXPECT_EQ(Review().RequestedView(), one);  // the window follows the graph's view

  const ui::GraphLayout& l = Graph().LastLayout();
  const QPoint point(l.plot.left + l.plot.width / 2, ui::ValueToY(value, l.yMin, l.yMax, l.h));
  QTest::mouseMove(&Graph(), point - QPoint(5, 5));
  QTest::mouseMove(&Graph(), point);
  QApplication::processEvents();
  const QString text = Graph().Pointer().ReadoutText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("行 700\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(ui::LocalTimeText(kStartNs + 70 * kNs).mid(11))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("CH:%1 S:%2  %3 pm")
                                .arg(chosen / kSensorsPerChannel + 1)
                                .arg(chosen % kSensorsPerChannel + 1)
                                .arg(static_cast<double>(value), 0, 'f', 3)))
      << text.toStdString();
}

TEST_F(RecordingWindowTest, AClickInTheOverviewCentresTheViewThere) {
  OpenAndRead(WriteRun("run.csv", 1000, RecordTimeFormat::Milliseconds));
  ui::OverviewStrip& strip = Review().Strip();
  dialog->show();
  ASSERT_GT(strip.width(), 10);
  const int x = strip.width() / 3;
  QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, strip.height() / 2));
  const ui::GraphViewport v = Review().RequestedView();
  EXPECT_TRUE(v.zoomed);
  EXPECT_DOUBLE_EQ((v.xFirst + v.xLast) / 2, strip.RowAtX(x));
  EXPECT_NE(strip.MarkedColumns().first, -1);
}

TEST_F(RecordingWindowTest, AFileThatCannotBeShownChangesNothingAndSaysWhy) {
  // Rows without fixed columns: refused by the reading, after the opening.
  const std::string loose = (dir / "loose.csv").string();
  {
    std::ofstream out(loose, std::ios::binary);
    for (const auto& s : Samples(100, kStartNs, kTenthNs, {0, 1})) {
      out << RowText(*s, RecordTimeFormat::Seconds, false);
    }
  }
  prompts.openAnswer = QString::fromStdString(loose);
  Click(ui::ids::kOpenRecording);
  ASSERT_TRUE(WaitFor([&] { return !Review().Shown(); }));
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages.front().contains(QStringLiteral("每行固定列")))
      << prompts.messages.front().toStdString();
  EXPECT_EQ(Graph().ShownRecording(), nullptr);

  // The same file given to --open: said on standard error, no box. Its
  // reading has ended before it is shown, as a small file's may.
  prompts.messages.clear();
  auto opened = review::RecordingReader::Open(loose);
  ASSERT_TRUE(opened);
  WaitUntilRead(**opened);
  testing::internal::CaptureStderr();
  dialog->ShowOpenedRecording(std::move(*opened), true);
  const bool returned = WaitFor([&] { return !Review().Shown(); });
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(returned);
  EXPECT_TRUE(prompts.messages.isEmpty());
  EXPECT_NE(said.find("fbg-station: " + loose), std::string::npos) << said;

  // Refused while another recording is shown: that one stays shown, whether
  // the refusal comes while the file is shown or was read before it.
  const std::string good = WriteRun("good.csv", 300, RecordTimeFormat::Milliseconds);
  for (const bool readBeforeShown : {false, true}) {
    prompts.messages.clear();
    OpenAndRead(good);
    const review::RecordingReader* shown = Review().Reader();
    const QString banner = BannerText();
    if (readBeforeShown) {
      auto refused = review::RecordingReader::Open(loose);
      ASSERT_TRUE(refused);
      WaitUntilRead(**refused);
      dialog->ShowOpenedRecording(std::move(*refused), false);
    } else {
      prompts.openAnswer = QString::fromStdString(loose);
      Click(ui::ids::kOpenRecording);
    }
    ASSERT_TRUE(WaitFor([&] {
      Review().Update();
      return !prompts.messages.isEmpty();
    })) << readBeforeShown;
    EXPECT_TRUE(prompts.messages.front().contains(QStringLiteral("每行固定列")));
    EXPECT_TRUE(Review().Shown()) << readBeforeShown;
    EXPECT_EQ(Review().Reader(), shown) << readBeforeShown;
    EXPECT_EQ(Graph().ShownRecording(), shown) << readBeforeShown;
    EXPECT_EQ(BannerText(), banner) << readBeforeShown;
    Banner().BackToLiveButton()->click();
  }

  // A file that is not there: refused at the opening.
  prompts.messages.clear();
  prompts.openAnswer = QString::fromStdString((dir / "missing.csv").string());
  Click(ui::ids::kOpenRecording);
  EXPECT_FALSE(Review().Shown());
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages.front().contains(QStringLiteral("missing.csv")))
      << prompts.messages.front().toStdString();

  // Cancelled file dialog: nothing at all.
  prompts.messages.clear();
  prompts.openAnswer.clear();
  Click(ui::ids::kOpenRecording);
  EXPECT_FALSE(Review().Shown());
  EXPECT_TRUE(prompts.messages.isEmpty());
}

}  // namespace
}  // namespace fbg::test
