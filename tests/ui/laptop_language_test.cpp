// The windows in both languages on the laptop screen at their smallest: every
// caption is whole (English ones are longer than the Chinese).

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <fstream>
#include <string>

#include "review/recording_reader.h"
#include "tests/review/review_files.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/language_scope.h"
#include "tests/ui/laptop_screen.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/publish_dialog.h"
#include "ui/main_dialog/publish_state_text.h"
#include "ui/main_dialog/record_state_text.h"
#include "ui/param_dialog/param_dialog.h"
#include "ui/recording_view/recording_view.h"

namespace fbg::test {
namespace {

using namespace ui::ids;
using ui::Language;

std::string Name(QWidget* w, const QString& text) {
  return std::string(w->metaObject()->className()) + " \"" + text.toStdString() + "\"";
}

// Every shown caption inside top is wholly in view and has the room its text
// needs: buttons and boxes their natural width, labels the text's advance,
// group boxes their title.
void ExpectWholeCaptions(QWidget* top, bool mustBeInView) {
  int checked = 0;
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(top) || b->text().isEmpty()) continue;
    ++checked;
    EXPECT_GE(b->width(), b->sizeHint().width()) << Name(b, b->text());
    if (mustBeInView) {
      EXPECT_TRUE(top->rect().contains(QRect(b->mapTo(top, QPoint(0, 0)), b->size())))
          << Name(b, b->text());
    }
  }
  for (QLabel* l : top->findChildren<QLabel*>()) {
    if (!l->isVisibleTo(top) || l->text().isEmpty()) continue;
    ++checked;
    EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
        << Name(l, l->text());
  }
  for (QGroupBox* g : top->findChildren<QGroupBox*>()) {
    if (!g->isVisibleTo(top) || g->title().isEmpty()) continue;
    EXPECT_GE(g->width(), g->fontMetrics().horizontalAdvance(g->title())) << Name(g, g->title());
  }
  EXPECT_GT(checked, 10);
}

class LaptopLanguageTest : public DialogTest, public ::testing::WithParamInterface<Language> {};

TEST_P(LaptopLanguageTest, MainWindowAtItsSmallestShowsEveryCaptionWhole) {
  LanguageScope scope(GetParam());
  StartDialog();
  const QSize minimum = dialog->minimumSizeHint();
  std::printf("main window minimum size: %d x %d\n", minimum.width(), minimum.height());
  EXPECT_LE(minimum.width() + kFrameWidth, kLaptopScreen.width());
  EXPECT_LE(minimum.height() + kFrameHeight, kLaptopScreen.height());
  dialog->show();
  dialog->resize(minimum);
  QApplication::processEvents();
  ExpectWholeCaptions(dialog.get(), true);

  // The full list's headings fit their columns.
  Click(kCompactList);
  ASSERT_FALSE(Checked(kCompactList));
  auto* list = Control<ui::ReadingsList>(kReadingsList);
  QHeaderView* header = list->horizontalHeader();
  const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (int c = 0; c < list->model()->columnCount(); ++c) {
    const QString title = list->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title) + margin)
        << title.toStdString();
  }
}

TEST_P(LaptopLanguageTest, ParameterDialogAtItsSmallestShowsEveryCaptionWhole) {
  LanguageScope scope(GetParam());
  StartDialog();
  ui::CKxParaConfig param(*tables, ConfigFile().string(), dialog.get());
  param.show();
  const QSize minimum = param.minimumSizeHint();
  EXPECT_LE(minimum.width() + kFrameWidth, kLaptopScreen.width());
  param.resize(minimum);
  QApplication::processEvents();
  // The grid scrolls: its headings need room, not to be in view.
  ExpectWholeCaptions(&param, false);
  EXPECT_TRUE(param.rect().contains(
      QRect(param.OkButton()->mapTo(&param, QPoint(0, 0)), param.OkButton()->size())));
}

// Once publishing has started, its state takes a place in the status line:
// the window still fits and the state text is whole.
TEST_P(LaptopLanguageTest, MainWindowWithThePublishingStateStillFits) {
  LanguageScope scope(GetParam());
  StartDialog();
  auto* state = dialog->findChild<QLabel*>(QStringLiteral("publishState"));
  ASSERT_NE(state, nullptr);
  state->setText(ui::TypicalPublishStateText());
  state->show();
  const QSize minimum = dialog->minimumSizeHint();
  EXPECT_LE(minimum.width() + kFrameWidth, kLaptopScreen.width());
  EXPECT_LE(minimum.height() + kFrameHeight, kLaptopScreen.height());
  dialog->resize(minimum);
  QApplication::processEvents();
  ExpectWholeCaptions(dialog.get(), true);
}

// The real window rendered at its smallest and at 1280 x 720 (less a panel
// and a title bar), with the recording's and publishing's states filled in
// with the widest texts they make room for: on every page of the panel and
// with the channel boxes unfolded, every shown caption, label and state
// field holds its whole text (nothing cut, nothing of zero width).
TEST_P(LaptopLanguageTest, EveryVisibleTextFitsAtTheSmallestAndALaptopSize) {
  LanguageScope scope(GetParam());
  StartDialog();
  auto* state = dialog->findChild<QLabel*>(QStringLiteral("publishState"));
  ASSERT_NE(state, nullptr);
  state->setText(ui::TypicalPublishStateText());
  state->show();
  Control<QLabel>(kSpareLabel)->setText(ui::TypicalRecordStateText());
  auto* tabs = Control<QTabBar>(kPanelTabs);
  for (const QSize size : {dialog->minimumSizeHint(), QSize(1280, 720 - 40 - kFrameHeight)}) {
    dialog->resize(size);
    QApplication::processEvents();
    for (int page = 0; page <= tabs->count(); ++page) {
      if (page < tabs->count()) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
      } else {
        QTest::mouseClick(Control<QWidget>(kChannelToggle), Qt::LeftButton);
      }
      QApplication::processEvents();
      dialog->grab();  // rendered as shown
      SCOPED_TRACE(std::to_string(size.width()) + " page " + std::to_string(page));
      ExpectWholeCaptions(dialog.get(), true);
      for (QLabel* l : dialog->findChildren<QLabel*>()) {
        if (l->isVisibleTo(dialog.get()) && !l->text().isEmpty()) {
          EXPECT_GT(l->width(), 0);
        }
      }
      // The read-only state fields show their text whole.
      for (int id : {kReceiveField, kPassCounter}) {
        auto* field = Control<QLineEdit>(id);
        if (id == kPassCounter) field->setText(QStringLiteral("2147483647"));
        EXPECT_GE(field->contentsRect().width() - 4,
                  field->fontMetrics().horizontalAdvance(field->text()))
            << field->text().toStdString();
      }
    }
    QTest::mouseClick(Control<QWidget>(kChannelToggle), Qt::LeftButton);  // folded again
  }
}

// With publishing and the most raised alarms counted, the status row and the
// rows above still fit, the alarm buttons included.
TEST_P(LaptopLanguageTest, MainWindowWithTheAlarmCountStillFits) {
  LanguageScope scope(GetParam());
  StartDialog();
  auto* state = dialog->findChild<QLabel*>(QStringLiteral("publishState"));
  auto* count = dialog->findChild<QLabel*>(QStringLiteral("alarmCount"));
  ASSERT_NE(state, nullptr);
  ASSERT_NE(count, nullptr);
  state->setText(ui::TypicalPublishStateText());
  state->show();
  count->setText(QCoreApplication::translate("fbg::ui::CCorvexDlg", "报警: %1").arg(4800));
  count->show();
  const QSize minimum = dialog->minimumSizeHint();
  EXPECT_LE(minimum.width() + kFrameWidth, kLaptopScreen.width());
  EXPECT_LE(minimum.height() + kFrameHeight, kLaptopScreen.height());
  dialog->resize(minimum);
  QApplication::processEvents();
  ExpectWholeCaptions(dialog.get(), true);
}

// A recording shown: its banner and overview over the plot, the window still
// fits and every caption, the banner's buttons and text included, is whole.
TEST_P(LaptopLanguageTest, MainWindowShowingARecordingStillFits) {
  LanguageScope scope(GetParam());
  StartDialog();
  const std::string path = (dir / "test-run.csv").string();
  WriteRows(path, Samples(500, 1'797'130'245'000'000'000, 100'000'000, {0, 1}),
            {RecordTimeFormat::Seconds, true, true});
  {
    std::ofstream damaged(path, std::ios::binary | std::ios::app);
    damaged << "2026-12-13 10:00:00,1,15x0\r\n";
  }
  auto reader = review::RecordingReader::Open(path);
  ASSERT_TRUE(reader) << reader.Reason();
  dialog->ShowOpenedRecording(std::move(*reader), false);
  WaitUntilRead(*dialog->Review()->Reader());
  dialog->Review()->Update();
  ASSERT_TRUE(dialog->Review()->isVisibleTo(dialog.get()));
  const QSize minimum = dialog->minimumSizeHint();
  EXPECT_LE(minimum.width() + kFrameWidth, kLaptopScreen.width());
  EXPECT_LE(minimum.height() + kFrameHeight, kLaptopScreen.height());
  dialog->resize(minimum);
  QApplication::processEvents();
  dialog->grab();
  ExpectWholeCaptions(dialog.get(), true);
}

// The publishing dialog fits the screen with every caption whole.
TEST_P(LaptopLanguageTest, PublishDialogAtItsSmallestShowsEveryCaptionWhole) {
  LanguageScope scope(GetParam());
  StartDialog();
  ui::CPublishDlg publish(ConfigFile().string(), dialog.get());
  publish.show();
  const QSize minimum = publish.minimumSizeHint();
  EXPECT_LE(minimum.width() + kFrameWidth, kLaptopScreen.width());
  EXPECT_LE(minimum.height() + kFrameHeight, kLaptopScreen.height());
  publish.resize(minimum);
  QApplication::processEvents();
  ExpectWholeCaptions(&publish, true);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LaptopLanguageTest,
                         ::testing::Values(Language::Chinese, Language::English),
                         [](const auto& info) {
                           return std::string(info.param == Language::Chinese ? "Chinese"
                                                                              : "English");
                         });

}  // namespace
}  // namespace fbg::test
