/*
 * Builds the MQTT settings form, fills it from the config file, and on OK reads the fields back,
 * checks them and saves them. The constructor lays out the fields and calls Show with the loaded
 * settings. accept runs Fields, then Problem, then SaveMqttSettings, and closes only when all of
 * them pass. The red problem label is the one place a refusal shows, both for an unknown saved
 * format found by Show and for any check that accept fails.
 */
#include "ui/main_dialog/publish_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "publish/broker_url.h"
#include "publish/password_file.h"
#include "publish/payload_format.h"
#include "publish/publish_checks.h"
#include "publish/publisher.h"

namespace fbg::ui {

namespace {
constexpr int kFieldMinWidth = 320;
constexpr int kQosLevels = 3;

// Each line edit gets an object name and the shared minimum width of 320 pixels.
QLineEdit* Field(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMinimumWidth(kFieldMinWidth);
  return edit;
}

QString FromStd(const std::string& text) { return QString::fromStdString(text); }
// Trims surrounding white space, so a field holding only blanks is saved empty.
std::string ToStd(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

// The item of the format box named format, or -1.
int FormatIndex(const std::string& format) {
  // Linear search; the returned index equals the combo box item, because the constructor adds the
  // items in kPayloadFormats order.
  for (size_t i = 0; i < std::size(kPayloadFormats); ++i) {
    if (kPayloadFormats[i].name == format) return static_cast<int>(i);
  }
  return -1;
}
}  // namespace

QString CPublishDlg::UnknownFormatText(const std::string& format) {
  return tr("格式未知: ") + QLatin1Char('\'') + FromStd(format) + QLatin1Char('\'');
}

CPublishDlg::CPublishDlg(std::string configPath, QWidget* parent)
    : QDialog(parent), configPath_(std::move(configPath)) {
  setWindowTitle(tr("网络发布"));
  broker_ = Field("mqttBroker");
  broker_->setPlaceholderText(QStringLiteral("mqtt://HOST:1883, mqtts://HOST:8883"));
  topic_ = Field("mqttTopic");
  topic_->setPlaceholderText(FromStd(DefaultTopicPrefix()));
  format_ = new QComboBox;
  format_->setObjectName(QStringLiteral("mqttFormat"));
  // Item i is kPayloadFormats[i].
  for (const PayloadFormatEntry& entry : kPayloadFormats) {
    format_->addItem(
        QString::fromLatin1(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
  }
  qos_ = new QComboBox;
  qos_->setObjectName(QStringLiteral("mqttQos"));
  // Adds items 0, 1 and 2 in that order, so an item's index is its QoS level; Show and Fields rely
  // on this when they use the index directly.
  for (int q = 0; q < kQosLevels; ++q) qos_->addItem(QString::number(q));
  user_ = Field("mqttUser");
  passwordFile_ = Field("mqttPasswordFile");
  caFile_ = Field("mqttCaFile");
  caFile_->setPlaceholderText(tr("仅用于 mqtts://, 空: 系统的证书"));
  spoolDir_ = Field("mqttSpoolDir");
  spoolDir_->setPlaceholderText(tr("空: 缓存在内存中, 关闭后丢失"));
  problem_ = new QLabel;
  problem_->setObjectName(QStringLiteral("mqttProblem"));
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));

  auto* form = new QFormLayout;
  form->addRow(tr("代理地址:"), broker_);
  form->addRow(tr("主题前缀:"), topic_);
  form->addRow(tr("格式:"), format_);
  form->addRow(QStringLiteral("QoS:"), qos_);
  form->addRow(tr("用户名:"), user_);
  form->addRow(tr("密码文件:"), passwordFile_);
  form->addRow(QString(),
               new QLabel(tr("密码不写入配置文件, 只保存密码文件的路径 (文件的第一行).")));
  form->addRow(tr("CA 文件:"), caFile_);
  form->addRow(tr("缓存目录:"), spoolDir_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPublishDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPublishDlg::reject);
  auto* root = new QVBoxLayout(this);
  root->addLayout(form);
  root->addWidget(problem_);
  root->addWidget(buttons);

  Show(LoadMqttSettings(configPath_));
}

void CPublishDlg::Show(const MqttSettings& s) {
  broker_->setText(FromStd(s.broker));
  topic_->setText(FromStd(s.topicPrefix));
  // A format the list does not have stays unselected and is named as the
  // problem, so it is neither shown nor saved as another one.
  const int formatIndex = FormatIndex(s.format);
  // An index of -1 clears the selection.
  format_->setCurrentIndex(formatIndex);
  if (formatIndex < 0) problem_->setText(UnknownFormatText(s.format));
  qos_->setCurrentIndex(s.qos);
  user_->setText(FromStd(s.user));
  passwordFile_->setText(FromStd(s.passwordFile));
  caFile_->setText(FromStd(s.caFile));
  spoolDir_->setText(FromStd(s.spoolDir));
}

MqttSettings CPublishDlg::Fields() const {
  MqttSettings s;
  s.broker = ToStd(broker_);
  s.topicPrefix = ToStd(topic_);
  // The format is read as the selected item's text, and Problem checks it against the list again
  // before anything is saved.
  s.format = format_->currentText().toStdString();
  s.qos = qos_->currentIndex();
  s.user = ToStd(user_);
  s.passwordFile = ToStd(passwordFile_);
  s.caFile = ToStd(caFile_);
  s.spoolDir = ToStd(spoolDir_);
  return s;
}

QString CPublishDlg::Problem(const MqttSettings& s) const {
  // Checks run in this order and only the first failure is reported. The broker and topic go to
  // their own parsers, and the other four texts are checked for control characters.
  if (FormatIndex(s.format) < 0) return UnknownFormatText(s.format);
  if (const Result<BrokerUrl> url = ParseBrokerUrl(s.broker); !url) {
    return tr("代理地址无效: ") + FromStd(url.Reason());
  }
  // Checked here, not found out by a publisher retrying for ever.
  if (const Status prefix = s.topicPrefix.empty() ? Done() : CheckTopicPrefix(s.topicPrefix);
      !prefix) {
    return tr("主题前缀无效: ") + FromStd(prefix.Reason());
  }
  for (const std::string* field : {&s.user, &s.passwordFile, &s.caFile, &s.spoolDir}) {
    if (HasControlCharacter(*field)) return tr("设置含有控制字符 (换行或制表符).");
  }
  if (!s.passwordFile.empty()) {
    // Read only to check it can be; the password is forgotten at once.
    if (const Result<std::string> password = ReadPasswordFile(s.passwordFile); !password) {
      return tr("密码文件无法读取: ") + FromStd(password.Reason());
    }
  }
  // An empty string means every check passed; accept uses isEmpty to tell.
  return {};
}

void CPublishDlg::accept() {
  const MqttSettings s = Fields();
  QString problem = Problem(s);
  // Saving is tried only when the checks passed; a failed write becomes the problem instead.
  if (problem.isEmpty() && !SaveMqttSettings(configPath_, s)) {
    problem = tr("配置文件无法写入, 设置没有保存.");
  }
  // Set even on success, which clears a problem left from an earlier OK or from Show.
  problem_->setText(problem);
  if (!problem.isEmpty()) return;
  QDialog::accept();
}

}  // namespace fbg::ui
