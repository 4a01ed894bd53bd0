#pragma once
// "网络发布...": where and how the window publishes its readings (broker
// address, topic prefix, payload format, QoS, user name, password file, CA
// file, spool folder), kept in section "mqtt" of config.ini. A password never
// passes through here: only the path of the file that holds it.
//
// OK checks the fields and saves them; a bad field (an address that is no
// mqtt:// or mqtts:// URL, a password file that cannot be read) or a file
// that cannot be written is said in the dialog, which stays open with the
// file unchanged. A running publication keeps its settings until it is
// started again.
//
// GUI thread only.

#include <QDialog>
#include <string>

#include "settings/mqtt_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace fbg::ui {

class CPublishDlg : public QDialog {
  Q_OBJECT

 public:
  // Shows the settings saved in configPath (the defaults where none are).
  explicit CPublishDlg(std::string configPath, QWidget* parent = nullptr);

  // The settings as the fields hold them.
  MqttSettings Fields() const;

  void accept() override;

 private:
  void Show(const MqttSettings& settings);
  // The reason a field cannot be saved; empty when all can.
  QString Problem(const MqttSettings& settings) const;
  // Names a format that is not one of the box's.
  static QString UnknownFormatText(const std::string& format);

  std::string configPath_;
  QLineEdit* broker_ = nullptr;
  QLineEdit* topic_ = nullptr;
  QComboBox* format_ = nullptr;
  QComboBox* qos_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* passwordFile_ = nullptr;
  QLineEdit* caFile_ = nullptr;
  QLineEdit* spoolDir_ = nullptr;
  QLabel* problem_ = nullptr;
};

}  // namespace fbg::ui
