// The worker messages: status texts, the opening of the link and device mode
// changes, handled on the GUI thread in the order they were first posted; a
// message of a kind still waiting replaces the waiting one (latest wins), so
// a flood of mode changes or serial numbers cannot queue unbounded work.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/float_edit/float_edit.h"
#include "ui/graph/graph_range.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/edit_number.h"
#include "ui/main_dialog/window_message_event.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {

void CCorvexDlg::Post(WindowMessage kind, std::string_view text) noexcept {
  try {
    if (pending_.Put(kind, text)) QCoreApplication::postEvent(this, new WindowMessageEvent(kind));
  } catch (...) {
    // Out of memory: the message is lost, as a message the sender could not
    // allocate; the sender must never see an exception.
  }
}

void CCorvexDlg::customEvent(QEvent* event) {
  if (event->type() != WindowMessageEvent::kType) {
    QDialog::customEvent(event);
    return;
  }
  const WindowMessage kind = static_cast<WindowMessageEvent*>(event)->Kind();
  // Taken before anything else, so a message posted meanwhile queues a new event.
  const std::optional<std::string> text = pending_.Take(kind);
  if (destroyed_ || !text) return;
  switch (kind) {
    case WindowMessage::StatusText:
      OnStatusText(QString::fromStdString(*text));
      break;
    case WindowMessage::LinkOpened:
      OnLinkOpened();
      break;
    case WindowMessage::ModeChanged:
      // Acts on DeviceMode as it is now, which covers every merged change.
      OnModeChanged();
      break;
  }
}

void CCorvexDlg::OnStatusText(const QString& text) {
  // The link's texts carry an error number but not the port or device: the
  // window says them again with what it knows.
  StatusContext context;
  if (udpRadio_->isChecked()) context.udpPort = TruncToInt(ReadEditNumber(receivePort_));
  context.serialErrno = link_->State().SerialOpenErrno.load(std::memory_order_relaxed);
  statusText_->setText(ShownText(text, context));
}

void CCorvexDlg::OnLinkOpened() {
  SetLinkControlsEnabled(false);
  openClose_->setText(tr("关闭"));
  tickCount_ = 0;
  ShowLinkState();
  refreshTimer_.start();
}

void CCorvexDlg::OnModeChanged() {
  const bool spectrum = tables_.modes.DeviceMode.load(std::memory_order_relaxed) == kSpectrumMode;
  deviceMode_->setText(spectrum ? tr("光谱模式") : tr("波长模式"));
  const RangeTexts texts = DefaultRange(options_);
  ShowRange(texts.yMin, texts.yMax);
  if (spectrum) {
    // A refresh pass may have taken the spectrum range before this message
    // arrived; the default range above would then stand over the spectra.
    // Asking again gives the spectrum range at the next pass either way.
    tables_.modes.SpectrumRangeReset.store(1, std::memory_order_relaxed);
    tables_.modes.SpectrumAxisReset.store(1, std::memory_order_relaxed);
  }
  list_->TableResetRows();
  ResetLive(tables_);
  drawPhysical_->setChecked(false);
  options_.DrawPhysical = false;
  // A view of wavelength samples means nothing over spectra, and the other
  // way round.
  ReturnGraphToLive();
}

}  // namespace fbg::ui
