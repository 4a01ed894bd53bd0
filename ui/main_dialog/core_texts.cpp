#include "ui/main_dialog/core_texts.h"

#include <QCoreApplication>
#include <array>

namespace fbg::ui {

namespace {

constexpr const char* kContext = "fbg::ui::CoreTexts";

// Copies of the Qt-free code's words: lupdate reads only literals. A test
// keeps them equal to the constants they copy.
constexpr std::array kKnownTexts = {
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请选择串口号."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请输入端口号."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "无法解析数据,数据长度小于7."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "监测日志无法写入."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "归零完成."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "配置文件无法写入."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "配置完成."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请选择保存目录."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请设置正确的频率."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请输入或选择数据保存目录."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "上次记录的数据仍在写入文件,请稍候."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "频率不能超过 10000 Hz."),
};

}  // namespace

QString ShownText(const QString& text) {
  for (const char* known : kKnownTexts) {
    if (text == QString::fromUtf8(known)) return QCoreApplication::translate(kContext, known);
  }
  return text;
}

QString ShownText(std::string_view text) {
  return ShownText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace fbg::ui
