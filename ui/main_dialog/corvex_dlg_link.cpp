// The link controls: open/close, serial or UDP, the device mode commands and
// the hidden Modbus group.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "link/link_request.h"
#include "ui/float_edit/float_edit.h"
#include "ui/graph/graph_view.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/link_state_mark.h"

namespace fbg::ui {

namespace {

std::string Std(const QString& text) { return text.toStdString(); }

// Index of the box's text among its items: a typed path that is not an item
// has none.
int32_t PortIndex(const QComboBox* box) {
  const int found = box->findText(box->currentText());
  return found >= 0 ? found : -1;
}

}  // namespace

void CCorvexDlg::OnOpenClose() {
  LinkRequest request;
  request.linkKind = udpRadio_->isChecked() ? kLinkUdp : kLinkSerial;
  request.portText = Std(serialPort_->currentText());
  request.portIndex = PortIndex(serialPort_);
  request.udpPortText = Std(receivePort_->text());
  // A shown sender is no filter: a device that changes its address (a new
  // lease, a replaced unit) must still be heard after closing and opening.
  request.ipText = sourceAddressFromSender_ ? std::string() : Std(sourceAddress_->text());
  request.protocolIndex = protocol_->currentIndex();
  request.baudIndex = baudRate_->currentIndex();

  const ToggleResult result = link_->ToggleLink(request);
  switch (result.outcome) {
    case ToggleOutcome::Refused:
      if (!result.messageBox.empty()) {
        Prompts().ShowMessage(this, ShownText(result.messageBox));
      }
      break;
    case ToggleOutcome::Closed:
      refreshTimer_.stop();
      // The list keeps its content while closed: the newest values, not
      // those of the last paced list pass.
      if (listPacing_.Owed() && !graph_->DisplayPaused()) {
        listPacing_.Ran(ListPacing::Clock::now());
        ListPassNow(true);
      }
      openClose_->setText(tr("打开"));
      SetLinkControlsEnabled(true);
      ShowLinkState();
      break;
    case ToggleOutcome::Started:
    case ToggleOutcome::Busy:
      // The worker reports the opening (or its failure) by message.
      break;
  }
}

void CCorvexDlg::ShowLinkState() {
  const LinkMark mark =
      LinkMarkOf(link_->Phase(), link_->State().DeviceLost.load(std::memory_order_relaxed) != 0,
                 watchdog_.DataStale.load(std::memory_order_relaxed) != 0);
  if (static_cast<int>(mark) == shownLinkMark_) return;
  shownLinkMark_ = static_cast<int>(mark);
  receiveField_->setText(LinkMarkText(mark));
  const int radius = linkMark_->width() / 2;
  linkMark_->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                               .arg(LinkMarkColour(mark).name())
                               .arg(radius));
}

void CCorvexDlg::SetLinkControlsEnabled(bool enabled) {
  serialPort_->setEnabled(enabled);
  serialRadio_->setEnabled(enabled);
  udpRadio_->setEnabled(enabled);
  baudRate_->setEnabled(enabled);
  protocol_->setEnabled(enabled);
}

void CCorvexDlg::OnSerialRadio() {
  if (!serialRadio_->isChecked()) return;
  tables_.modes.LinkKind.store(kLinkSerial, std::memory_order_relaxed);
  sourceAddress_->setEnabled(false);
  receivePort_->setEnabled(false);
  serialPort_->setEnabled(true);
}

void CCorvexDlg::OnUdpRadio() {
  if (!udpRadio_->isChecked()) return;
  tables_.modes.LinkKind.store(kLinkUdp, std::memory_order_relaxed);
  sourceAddress_->setEnabled(true);
  receivePort_->setEnabled(true);
  serialPort_->setEnabled(false);
}

void CCorvexDlg::OnDeviceCommand(bool spectrum) {
  const DeviceCommandResult result = link_->SendDeviceCommand(
      spectrum ? DeviceCommand::SpectrumMode : DeviceCommand::WavelengthMode);
  if (result.setSpectrumGraphRange) {
    options_.GraphYMin = kSpectrumGraphYMin;
    options_.GraphYMax = kSpectrumGraphYMax;
  }
}

void CCorvexDlg::OnModbusEnable() {
  modbus_ =
      ToggleModbusGroup(modbus_, modbusEnable_->isChecked(), Std(modbusPort_->text()),
                        modbusImportantFirst_->isChecked(), Std(modbusAddress_->currentText()));
  modbusImportantFirst_->setEnabled(modbus_.fieldsEnabled);
  modbusPort_->setEnabled(modbus_.fieldsEnabled);
}

}  // namespace fbg::ui
