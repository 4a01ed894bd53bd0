#include "ui/param_dialog/param_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "settings/value_format.h"
#include "ui/param_dialog/param_columns.h"
#include "ui/param_dialog/param_grid.h"
#include "ui/param_dialog/param_store.h"
#include "ui/param_dialog/param_text.h"

namespace fbg::ui {

namespace {
const char* const kControlIdProperty = "controlId";
// Pixels left free around the dialog on a screen too small for the whole grid
// (the window frame and its title bar).
constexpr int kScreenRoom = 48;
const QSize kGridViewMinimum(400, 160);

// The words the main window uses for the same failure.
const char* const kNotSavedText = QT_TRANSLATE_NOOP("fbg::ui::CKxParaConfig", "配置文件无法写入.");
const char* const kClearQuestion =
    QT_TRANSLATE_NOOP("fbg::ui::CKxParaConfig", "清空所有通道的传感器参数?");

// Calls visit(slot, field) for every configuration field of every slot, in
// the order of the snapshot.
template <typename Visit>
void ForEachField(Visit&& visit) {
  for (int slot = 0; slot < kSensorSlotCount; ++slot) {
    for (const param::ColumnInfo& info : param::kColumns) {
      if (info.field) visit(slot, *info.field);
    }
  }
}

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }
}  // namespace

CKxParaConfig::CKxParaConfig(Tables& tables, std::string configPath, QWidget* parent)
    : QDialog(parent), tables_(tables), configPath_(std::move(configPath)) {
  setWindowTitle(tr("传感器参数配置"));
  ForEachField([this](int slot, param::SensorField field) {
    openedFields_.push_back(param::FieldValue(tables_.sensors, field, slot));
  });
  openedFile_ = IniFile::Load(configPath_);

  channelList_ = new QComboBox();
  channelList_->setProperty(kControlIdProperty, kChannelListId);
  for (int c = 1; c <= param::kListChannelCount; ++c) channelList_->addItem(QString::number(c));

  clearButton_ = new QPushButton(tr("清空配置"));
  clearButton_->setProperty(kControlIdProperty, kClearButtonId);

  auto* top = new QHBoxLayout();
  top->addWidget(new QLabel(tr("通道")));
  top->addWidget(channelList_);
  top->addWidget(clearButton_);
  top->addWidget(
      new QLabel(tr("公式=A*(wl-wl0)(wl-wl0) + B*(wl-wl0)+C  注:wl当前波长,wl0初始波长")));
  top->addStretch();

  grid_ = new param::ParamGrid();

  okButton_ = new QPushButton(tr("OK"));
  okButton_->setProperty(kControlIdProperty, kOkButtonId);
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(tr("Cancel"));
  cancelButton_->setProperty(kControlIdProperty, kCancelButtonId);
  saveNotice_ = new QLabel(tr(kNotSavedText));
  saveNotice_->setStyleSheet(QStringLiteral("color: red"));
  saveNotice_->hide();
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(saveNotice_);
  bottom->addStretch();
  bottom->addWidget(okButton_);
  bottom->addWidget(cancelButton_);

  // The grid scrolls on a small screen; the rows above and below it, with OK
  // and Cancel, stay in view.
  auto* scroll = new QScrollArea();
  scroll->setWidget(grid_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // However small the dialog, a few rows of the grid stay in view.
  scroll->setMinimumSize(kGridViewMinimum);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(scroll, 1);
  layout->addLayout(bottom);
  FitToScreen(scroll);

  pageChannel_ = 0;
  channelList_->setCurrentIndex(0);
  FillParameterPage(pageChannel_);

  // Connected after the first fill: selecting the first item is no switch.
  connect(channelList_, &QComboBox::currentIndexChanged, this, &CKxParaConfig::OnChannelSelected);
  // Every channel's coefficients and windows at once: never by one stray click.
  connect(clearButton_, &QPushButton::clicked, this, [this] {
    if (QMessageBox::question(this, windowTitle(), tr(kClearQuestion),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes) {
      ClearAllParameters();
    }
  });
  connect(okButton_, &QPushButton::clicked, this, &CKxParaConfig::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &CKxParaConfig::reject);
}

CKxParaConfig::~CKxParaConfig() = default;

void CKxParaConfig::FitToScreen(QScrollArea* scroll) {
  // As large as the whole grid wants, as far as the screen allows.
  const QSize grid = grid_->sizeHint();
  const QSize bars(scroll->verticalScrollBar()->sizeHint().width(),
                   scroll->horizontalScrollBar()->sizeHint().height());
  const QSize around = sizeHint() - scroll->sizeHint();
  QSize wanted = grid + bars + around;
  if (const QScreen* screen = this->screen()) {
    wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(kScreenRoom, kScreenRoom));
  }
  resize(wanted.expandedTo(minimumSizeHint()));
}

QLineEdit* CKxParaConfig::FieldEdit(int row, int column) const { return grid_->Edit(row, column); }

void CKxParaConfig::FillParameterPage(int channel) {
  if (!ValidChannel(channel)) return;
  for (int row = 1; row <= param::kBoundRowCount; ++row) {
    const int slot = SensorIndex(channel, row - 1);
    for (int col = 0; col < param::kColumnCount; ++col) {
      const param::ColumnInfo& info = param::kColumns[col];
      if (!info.field) continue;
      const double value = param::FieldValue(tables_.sensors, *info.field, slot);
      QLineEdit* edit = grid_->Edit(row, col + 1);
      edit->setText(QString::fromStdString(param::FieldText(info.form, value)));
      // The fields are narrow: show the sign and the whole part, not the decimals.
      edit->setCursorPosition(0);
    }
  }
}

void CKxParaConfig::CommitParameterPage(int channel) { CommitPage(channel); }

bool CKxParaConfig::CommitPage(int channel) {
  if (!ValidChannel(channel)) return true;
  for (int row = 1; row <= param::kBoundRowCount; ++row) {
    const int slot = SensorIndex(channel, row - 1);
    for (int col = 0; col < param::kColumnCount; ++col) {
      const param::ColumnInfo& info = param::kColumns[col];
      if (!info.field) continue;
      const float value = ReadEditNumber(grid_->Edit(row, col + 1)->text().toStdString());
      param::StoreField(tables_.sensors, *info.field, slot, value);
    }
  }
  // The tables hold the page whether or not the file could take it.
  changed_ = true;
  return NoteSaveResult(param::SaveChannelParameters(configPath_, tables_.sensors, channel));
}

void CKxParaConfig::ClearAllParameters() {
  changed_ = true;
  param::ClearSensorParameters(tables_.sensors);
  NoteSaveResult(param::SaveAllParameters(configPath_, tables_.sensors));
  FillParameterPage(pageChannel_);
}

void CKxParaConfig::OnChannelSelected(int index) {
  CommitParameterPage(pageChannel_);
  pageChannel_ = index;
  FillParameterPage(pageChannel_);
}

bool CKxParaConfig::NoteSaveResult(bool saved) {
  // Once shown the notice stays: the file still lacks what failed earlier.
  if (!saved) saveNotice_->show();
  return saved;
}

void CKxParaConfig::reject() {
  if (changed_) {
    size_t k = 0;
    ForEachField([this, &k](int slot, param::SensorField field) {
      param::StoreField(tables_.sensors, field, slot, static_cast<float>(openedFields_[k++]));
    });
    // The file as it was; one that did not exist goes again.
    if (openedFile_.State() == IniFile::LoadState::Missing) {
      std::error_code ignored;
      std::filesystem::remove(configPath_, ignored);
    } else {
      openedFile_.Save(configPath_);
    }
    changed_ = false;
  }
  QDialog::reject();
}

void CKxParaConfig::accept() {
  // Closing now would hide that the file did not take the page.
  if (!CommitPage(pageChannel_)) return;
  QDialog::accept();
}

}  // namespace fbg::ui
