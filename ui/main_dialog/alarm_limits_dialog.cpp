/*
 * Edits per-sensor alarm limits one channel at a time and saves them to the config file. edited_
 * starts as a copy of the limits passed in; ShowChannel fills the grid from it, and TakeGrid reads
 * the grid back, checks every cell, and copies the shown channel into edited_ only if all its
 * cells are valid. Switching channels and accepting both go through TakeGrid, so a bad cell blocks
 * either one until it is mended. accept writes each channel taken so far into one ConfigBatch and
 * commits it, and on any failure the dialog stays open with a message.
 */
#include "ui/main_dialog/alarm_limits_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "settings/config_batch.h"
#include "settings/value_format.h"

namespace fbg::ui {
namespace {

// The largest delay TakeGrid accepts, in milliseconds.
constexpr int kMaxDelayMs = 86'400'000;

// Indexed by the column constants kLoLo to kWavelength, so the order must match them; TakeGrid's
// error message reuses these titles.
const char* const kColumnTitles[AlarmLimitsDialog::kColumnCount] = {
    QT_TRANSLATE_NOOP("fbg::ui::AlarmLimitsDialog", "低低限"),
    QT_TRANSLATE_NOOP("fbg::ui::AlarmLimitsDialog", "低限"),
    QT_TRANSLATE_NOOP("fbg::ui::AlarmLimitsDialog", "高限"),
    QT_TRANSLATE_NOOP("fbg::ui::AlarmLimitsDialog", "高高限"),
    QT_TRANSLATE_NOOP("fbg::ui::AlarmLimitsDialog", "回差"),
    QT_TRANSLATE_NOOP("fbg::ui::AlarmLimitsDialog", "延时(ms)"),
    QT_TRANSLATE_NOOP("fbg::ui::AlarmLimitsDialog", "按波长(pm)"),
};

// NaN shows as an empty cell; 9 significant digits let any float read back as the same value.
QString NumberText(float v) {
  if (std::isnan(v)) return {};
  return QString::number(static_cast<double>(v), 'g', 9);
}

}  // namespace

AlarmLimitsDialog::AlarmLimitsDialog(const AlarmLimits& current, std::string configPath,
                                     QWidget* parent)
    : QDialog(parent), configPath_(std::move(configPath)), edited_(current) {
  setWindowTitle(tr("报警设置"));
  channel_ = new QComboBox(this);
  channel_->setObjectName(QStringLiteral("alarmChannel"));
  for (int c = 1; c <= kChannelCount; ++c) channel_->addItem(tr("通道%1").arg(c));
  grid_ = new QTableWidget(kSensorsPerChannel, kColumnCount, this);
  grid_->setObjectName(QStringLiteral("alarmGrid"));
  QStringList titles;
  for (const char* t : kColumnTitles) titles << tr(t);
  grid_->setHorizontalHeaderLabels(titles);
  QStringList rows;
  for (int s = 1; s <= kSensorsPerChannel; ++s) rows << tr("传感器%1").arg(s);
  grid_->setVerticalHeaderLabels(rows);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("alarmProblem"));
  problem_->setStyleSheet(QStringLiteral("color: #C62828"));
  problem_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(tr("通道:"), this));
  top->addWidget(channel_);
  top->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(grid_, 1);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  resize(720, 640);

  // Fills the grid for channel 0 and sets shown_ before the handler below can read it.
  ShowChannel(0);
  connect(channel_, &QComboBox::activated, this, [this](int c) {
    // Choosing the shown channel again leaves the edits in the grid untouched.
    if (c == shown_) return;
    // On failure the combo box is set back, so it keeps naming the channel the grid shows.
    if (!TakeGrid()) {
      channel_->setCurrentIndex(shown_);  // a bad cell is mended first
      return;
    }
    ShowChannel(c);
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &AlarmLimitsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &AlarmLimitsDialog::reject);
}

void AlarmLimitsDialog::ShowChannel(int channel) {
  shown_ = channel;
  channel_->setCurrentIndex(channel);
  for (int s = 0; s < kSensorsPerChannel; ++s) {
    const SensorLimits& l = edited_.sensors[static_cast<size_t>(SensorIndex(channel, s))];
    const float values[] = {l.loLo, l.lo, l.hi, l.hiHi};
    for (int col = kLoLo; col <= kHiHi; ++col) {
      // setItem replaces the previous item, which the table deletes; values is indexed by the
      // column number itself.
      grid_->setItem(s, col, new QTableWidgetItem(NumberText(values[col])));
    }
    grid_->setItem(
        s, kHysteresis,
        new QTableWidgetItem(l.hysteresis == 0.0f ? QString() : NumberText(l.hysteresis)));
    grid_->setItem(s, kDelay,
                   new QTableWidgetItem(l.delayMs == 0 ? QString() : QString::number(l.delayMs)));
    auto* qty = new QTableWidgetItem;
    // Without ItemIsEditable the cell can only be ticked; ticked means the sensor is judged by
    // wavelength.
    qty->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    qty->setCheckState(l.quantity == AlarmQuantity::Wavelength ? Qt::Checked : Qt::Unchecked);
    grid_->setItem(s, kWavelength, qty);
  }
}

bool AlarmLimitsDialog::TakeGrid() {
  // Works on a copy, so a bad cell leaves edited_ as it was.
  AlarmLimits next = edited_;
  for (int s = 0; s < kSensorsPerChannel; ++s) {
    SensorLimits& l = next.sensors[static_cast<size_t>(SensorIndex(shown_, s))];
    float* const fields[] = {&l.loLo, &l.lo, &l.hi, &l.hiHi, &l.hysteresis};
    // Columns kLoLo to kDelay hold text; fields is used only for the four limit columns.
    for (int col = kLoLo; col <= kDelay; ++col) {
      QTableWidgetItem* item = grid_->item(s, col);
      const QByteArray text = item != nullptr ? item->text().toUtf8() : QByteArray();
      // An empty outer result means the text is not a number; an empty inner value is turned into
      // each column's default below: kNoLimit for the limits, 0 for hysteresis and delay.
      const auto parsed = ParseAlarmNumber(std::string_view(text.constData(), text.size()));
      QString why;
      // Example for the delay column: "1500" passes, while "1500.5", "-1" and anything above
      // kMaxDelayMs are refused.
      if (!parsed) {
        why = tr("不是有效的数字");
      } else if (col == kHysteresis && *parsed && **parsed < 0.0f) {
        why = tr("回差不能为负");
      } else if (col == kDelay && *parsed &&
                 (**parsed < 0.0f || **parsed > static_cast<float>(kMaxDelayMs) ||
                  **parsed != std::trunc(**parsed))) {
        why = tr("延时应为 0 到 86400000 的整数毫秒");
      }
      if (!why.isEmpty()) {
        // The first bad cell stops the read; it is selected and named by sensor number, column
        // title and its text.
        grid_->setCurrentCell(s, col);
        problem_->setText(tr("传感器%1, %2: \"%3\" %4")
                              .arg(s + 1)
                              .arg(tr(kColumnTitles[col]))
                              .arg(item != nullptr ? item->text() : QString())
                              .arg(why));
        return false;
      }
      if (col == kDelay) {
        l.delayMs = *parsed ? static_cast<int32_t>(**parsed) : 0;
      } else if (col == kHysteresis) {
        l.hysteresis = *parsed ? **parsed : 0.0f;
      } else {
        *fields[col] = *parsed ? **parsed : kNoLimit;
      }
    }
    QTableWidgetItem* qty = grid_->item(s, kWavelength);
    // A missing item counts as unchecked, so the sensor is judged by value.
    l.quantity = qty != nullptr && qty->checkState() == Qt::Checked ? AlarmQuantity::Wavelength
                                                                    : AlarmQuantity::Value;
  }
  edited_ = next;
  // Marked even when nothing in the channel changed, and accept writes every marked channel.
  touched_.insert(shown_);
  problem_->clear();
  return true;
}

void AlarmLimitsDialog::accept() {
  // The shown channel is read first, because edits to it reach edited_ only through TakeGrid.
  if (!TakeGrid()) return;
  ConfigBatch batch(configPath_);
  for (int c : touched_) {
    // The first channel that cannot be written stops the save with its reason, and Commit is not
    // reached.
    if (const Status written = WriteChannelAlarmLimits(batch, edited_, c); !written) {
      problem_->setText(QString::fromStdString(written.Reason()));
      return;
    }
  }
  if (!batch.Commit()) {
    problem_->setText(tr("报警设置无法保存到 %1").arg(QString::fromStdString(configPath_)));
    return;
  }
  edited_.Index();
  QDialog::accept();
}

}  // namespace fbg::ui
