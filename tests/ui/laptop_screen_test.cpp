// The windows on a 1280 x 720 laptop screen with a task bar: both fit and are
// usable, the main window comes back where it was left, every field shows
// its widest value whole, the status line can be read in full.

#include "tests/ui/laptop_screen.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <string>
#include <vector>

#include "tests/ui/dialog_fixture.h"
#include "ui/graph/graph_axes.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/graph_picture.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_view.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/qt_translations.h"
#include "ui/param_dialog/param_dialog.h"

namespace fbg::test {
namespace {

using namespace ui::ids;

// The part of w that lies inside top (in top's coordinates), and whether all
// of w does.
bool WhollyInside(QWidget* w, QWidget* top) {
  const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
  return w->isVisibleTo(top) && top->rect().contains(r);
}

// Whether the edit shows `text` without scrolling: with the cursor at the
// end, the text's start is still at the left edge. The edit settles its
// scrolling when it paints, hence the grab.
bool ShowsWhole(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setCursorPosition(0);
  edit->grab();
  const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  edit->setCursorPosition(static_cast<int>(text.size()));
  edit->grab();
  const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
  return end - start >= edit->fontMetrics().horizontalAdvance(text) - 1;
}

using LaptopTest = DialogTest;

TEST_F(LaptopTest, MainWindowFitsTheScreenWithEveryControlInView) {
  StartDialog();
  const QSize minimum = dialog->minimumSizeHint();
  std::printf("main window minimum size: %d x %d\n", minimum.width(), minimum.height());
  EXPECT_LE(minimum.width() + kFrameWidth, kLaptopScreen.width());
  EXPECT_LE(minimum.height() + kFrameHeight, kLaptopScreen.height());
  // First start: the window takes no more than the screen.
  EXPECT_LE(dialog->width(), kLaptopScreen.width());
  EXPECT_LE(dialog->height(), kLaptopScreen.height());

  // At its smallest, the status lines and the panel's top line are in view,
  // and every other control is at most one click away: a page's tab or the
  // channel boxes' toggle, clicked with the mouse.
  dialog->resize(minimum);
  QApplication::processEvents();
  for (int id : {kStatusText, kPassCounter, kStatusCode, kReceiveField, kReceiveCounter,
                 kSpareLabel, kClock, kDeviceModeLabel, kOpenClose, kHideAllChannels,
                 kShowAllChannels, kChannelToggle, kPanelToggle, kPanelTabs}) {
    EXPECT_TRUE(WhollyInside(Control<QWidget>(id), dialog.get())) << id;
  }
  auto* tabs = Control<QTabBar>(kPanelTabs);
  std::vector<int> ids = {kGraphYMin,
                          kGraphYMax,
                          kSetRange,
                          kResetRange,
                          kAutoRange,
                          kRangeBoundary,
                          kXAxis,
                          kRefreshSpeed,
                          kSingleSensor,
                          kSelectedChannel,
                          kSelectedSensor,
                          kCompactList,
                          kRefreshOnData,
                          kDrawPhysical,
                          kCurveRefresh,
                          kLanguage,
                          kSerialRadio,
                          kUdpRadio,
                          kSerialPort,
                          kSourceAddress,
                          kReceivePort,
                          kSendPort,
                          kBaudRate,
                          kProtocol,
                          kWavelengthModeButton,
                          kSpectrumModeButton,
                          kWindowMatching,
                          kDynamicTracking,
                          kAutoStart,
                          kSaveData,
                          kSaveFolder,
                          kChooseRecordFile,
                          kSaveFrequency,
                          kFixedColumns,
                          kWriteImmediately,
                          kExportColumns,
                          kOpenRecording,
                          kJumpMonitor,
                          kJumpThreshold,
                          kChangeLog,
                          kAutoHalfWidth,
                          kAutoInitialValue,
                          kAutoCoefficient,
                          kAutoConfigure,
                          kZeroSensors,
                          kSensorConfig};
  ids.insert(ids.end(), kChannelBoxes.begin(), kChannelBoxes.end());
  for (int id : ids) {
    QWidget* w = Control<QWidget>(id);
    // From the start state: first page, channel boxes folded.
    tabs->setCurrentIndex(0);
    Control<QAbstractButton>(kChannelToggle)->setChecked(false);
    emit Control<QAbstractButton>(kChannelToggle)->clicked(false);
    QApplication::processEvents();
    bool reached = WhollyInside(w, dialog.get());
    for (int tab = 0; !reached && tab <= tabs->count(); ++tab) {
      if (tab < tabs->count()) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
      } else {
        QTest::mouseClick(Control<QWidget>(kChannelToggle), Qt::LeftButton);
      }
      QApplication::processEvents();
      reached = WhollyInside(w, dialog.get());
    }
    EXPECT_TRUE(reached) << id;
  }
  // The window grew for the channel boxes no more than the screen allows.
  EXPECT_LE(dialog->height() + kFrameHeight, kLaptopScreen.height());
}

TEST_F(LaptopTest, AtItsSmallestTheGraphKeepsLabelsAndLegendOffItsPlot) {
  StartDialog();
  dialog->resize(dialog->minimumSizeHint());
  QApplication::processEvents();
  const ui::GraphView* graph = dialog->findChild<ui::GraphView*>();
  ASSERT_NE(graph, nullptr);
  const int w = graph->width();
  const int h = graph->height();
  std::printf("graph area at the smallest window: %d x %d\n", w, h);
  // Every sensor of every channel present and drawn, at the start-up range.
  for (int c = 0; c < kChannelCount; ++c) {
    tables->ChannelPresent[c].store(1);
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int r = SensorIndex(c, s);
      tables->sensors.SensorPresent[r].store(1);
      float step = 0;
      for (int k = 0; k < 2; ++k) {
        tables->trend.Append(r, 1520000.0f + 40.0f * static_cast<float>(s),
                             tables->TrendRowLengthNow(), &step);
      }
    }
  }
  ui::DisplayOptions options;
  QImage image(w, h, QImage::Format_RGB32);
  const ui::GraphPassReport report = ui::RenderGraph(image, *tables, options);
  ASSERT_TRUE(report.drawn);
  const ui::PlotArea plot = report.plot;
  ASSERT_GT(plot.width, w / 3);
  const QRect plotRect(plot.left, ui::kGraphMargin, plot.width + 1, ui::PlotHeight(h) + 1);

  const QFontMetrics fm(ui::GraphFont());
  const ui::LegendLayout legend =
      ui::LayOutLegend(kSensorSlotCount, w, h, ui::LegendLineWidth(fm, false));
  EXPECT_GT(legend.leftOut, 0);  // "+N" for the lines that do not fit
  std::vector<QRect> rects;
  for (int k = 0; k <= legend.shown; ++k) rects.push_back(legend.Line(k, w));
  for (const QRect& r :
       ui::YLabelRects(fm, h, plot, options.GraphYMin, options.GraphYMax, QStringLiteral("pm"))) {
    if (!r.isNull()) rects.push_back(r);
  }
  for (const QRect& r : ui::XLabelRects(fm, w, h, plot, options.GraphXSpan)) rects.push_back(r);
  for (size_t a = 0; a < rects.size(); ++a) {
    EXPECT_FALSE(rects[a].intersects(plotRect)) << a;
    EXPECT_TRUE(QRect(0, 0, w, h).contains(rects[a])) << a;
    for (size_t b = a + 1; b < rects.size(); ++b)
      EXPECT_FALSE(rects[a].intersects(rects[b])) << a << "/" << b;
  }
}

TEST_F(LaptopTest, ParameterDialogFitsWithOkAndCancelInViewAndEveryFieldReachable) {
  StartDialog();
  ui::CKxParaConfig param(*tables, ConfigFile().string(), dialog.get());
  param.show();
  QApplication::processEvents();
  const QSize minimum = param.minimumSizeHint();
  std::printf("parameter dialog minimum size: %d x %d, first size %d x %d\n", minimum.width(),
              minimum.height(), param.width(), param.height());
  EXPECT_LE(minimum.width() + kFrameWidth, kLaptopScreen.width());
  EXPECT_LE(minimum.height() + kFrameHeight, kLaptopScreen.height());
  EXPECT_LE(param.width() + kFrameWidth, kLaptopScreen.width());
  EXPECT_LE(param.height() + kFrameHeight, kLaptopScreen.height());

  for (QSize size : {param.size(), minimum}) {
    param.resize(size);
    QApplication::processEvents();
    EXPECT_TRUE(WhollyInside(param.OkButton(), &param)) << size.width();
    EXPECT_TRUE(WhollyInside(param.CancelButton(), &param)) << size.width();
    EXPECT_TRUE(WhollyInside(param.ChannelList(), &param)) << size.width();
  }
  // The grid scrolls: its far corner can be brought into view.
  auto* scroll = param.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  QApplication::processEvents();
  QLineEdit* last = param.FieldEdit(40, 10);
  EXPECT_TRUE(scroll->viewport()->rect().contains(
      QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size())));
}

TEST_F(LaptopTest, WindowPlaceAndSizeComeBackAndStayOnTheScreen) {
  StartDialog();
  const QSize minimum = dialog->minimumSizeHint();
  const QSize size(minimum.width() + 10, minimum.height() + 5);
  dialog->resize(size);
  dialog->move(12, 7);
  QApplication::processEvents();
  const QPoint place = dialog->pos();
  CloseWithCloseBox();
  auto keys = ConfigKeys();
  EXPECT_EQ(keys.at("WINDOWWIDTH"), std::to_string(size.width()));
  EXPECT_EQ(keys.at("WINDOWHEIGHT"), std::to_string(size.height()));
  EXPECT_EQ(keys.at("WINDOWX"), std::to_string(place.x()));
  EXPECT_EQ(keys.at("WINDOWY"), std::to_string(place.y()));

  StartDialog();
  EXPECT_EQ(dialog->size(), size);
  EXPECT_EQ(dialog->pos(), place);

  // Saved on a larger screen, or on one that is gone: cut to this screen and
  // moved onto it, never below the minimum. Escape saves nothing.
  const std::vector<std::string> rows = {
      "WINDOWX=3000\nWINDOWY=2000\nWINDOWWIDTH=1900\nWINDOWHEIGHT=1100\n",
      "WINDOWX=-5000\nWINDOWY=-40\nWINDOWWIDTH=300\nWINDOWHEIGHT=200\n",
      "WINDOWX=10\nWINDOWY=10\nWINDOWWIDTH=-1\nWINDOWHEIGHT=abc\n"};
  prompts.closeAnswer = ui::CloseChoice::CloseWithoutSaving;
  for (const std::string& row : rows) {
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    WriteConfig(row);
    StartDialog();
    const QRect r = dialog->frameGeometry();
    const QRect screen(QPoint(0, 0), kLaptopScreen);
    EXPECT_TRUE(screen.contains(r))
        << row << " " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_GE(dialog->width(), minimum.width()) << row;
    EXPECT_GE(dialog->height(), minimum.height()) << row;
  }
}

TEST_F(LaptopTest, EveryFieldShowsTheWidestValueItCanHold) {
  StartDialog();
  struct Field {
    int id;
    const char* widest;
  };
  // Range edges with the four decimals of single-sensor ranging (and below
  // zero for physical quantities), ports, rates, counters.
  const Field fields[] = {
      {kGraphYMin, "-9999999.0000"},
      {kGraphYMax, "1542495.0000"},
      {kGraphYMax, "-9999999.0000"},
      {kRangeBoundary, "-99999.00"},
      {kReceivePort, "65535"},
      {kSendPort, "65535"},
      {kSourceAddress, "255.255.255.255"},
      {kSaveFrequency, "1000.000"},
      {kJumpThreshold, "1000000"},
      {kAutoHalfWidth, "-100000.000"},
      {kAutoInitialValue, "-100000.000"},
      {kAutoCoefficient, "-100000.000"},
      {kPassCounter, "2147483647"},
      {kStatusCode, "FFFF"},
  };
  for (const Field& f : fields) {
    EXPECT_TRUE(ShowsWhole(Control<QLineEdit>(f.id), QString::fromLatin1(f.widest)))
        << f.id << " " << f.widest;
  }
  // The measure sees a cut-off text: a value far wider than a field is one.
  EXPECT_FALSE(ShowsWhole(Control<QLineEdit>(kStatusCode), QStringLiteral("FFFFFFFFFFFFFFFF")));

  ui::CKxParaConfig param(*tables, ConfigFile().string(), dialog.get());
  param.show();
  QApplication::processEvents();
  const char* widest[] = {"-9999.999999", "-9999.999999", "-9999.999999", "9999999", "9999999",
                          "9999999",      "65535",        "-9999.999999", "-32",     "-40"};
  for (int column = 1; column <= 10; ++column) {
    for (int row : {1, 30}) {
      EXPECT_TRUE(ShowsWhole(param.FieldEdit(row, column), QString::fromLatin1(widest[column - 1])))
          << row << "/" << column;
    }
  }
}

TEST_F(LaptopTest, TheStatusTextCanBeReadInFull) {
  StartDialog();
  const QString posted = QStringLiteral(
      "Open file failed: /home/operator/measurements/2026/bridge-north/kx20260101120000.csv: "
      "Permission denied");
  // Said in the window's language, with the path and the reason.
  const QString text = QString::fromUtf8(
      "无法打开文件 /home/operator/measurements/2026/bridge-north/kx20260101120000.csv: "
      "Permission denied");
  dialog->Post(WindowMessage::StatusText, posted.toStdString());
  HandleMessages();
  auto* status = Control<QLineEdit>(kStatusText);
  EXPECT_EQ(status->text(), text);
  EXPECT_EQ(status->toolTip(), text);
  // Its start is shown, and it can be selected and copied.
  EXPECT_EQ(status->cursorPosition(), 0);
  EXPECT_TRUE(status->isEnabled());
  status->selectAll();
  EXPECT_EQ(status->selectedText(), text);
}

TEST(QtTranslations, QtsOwnButtonsSpeakTheWindowsLanguage) {
  QObject owner;
  ASSERT_TRUE(ui::InstallTranslations(ui::Language::Chinese, &owner));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QString::fromUtf8("另存为"));
}

}  // namespace
}  // namespace fbg::test
