// Recording controls and the column-wise export.

#include <QCheckBox>
#include <QLineEdit>

#include "ui/main_dialog/corvex_dlg.h"

namespace fbg::ui {

void CCorvexDlg::OnSaveData() {}
void CCorvexDlg::OnChooseRecordFile() {}
void CCorvexDlg::OnExportColumns() {}
void CCorvexDlg::OnFixedColumns(bool) {}
void CCorvexDlg::OnWriteImmediately(bool) {}
void CCorvexDlg::StopRecordingAndWait() {}

}  // namespace fbg::ui
