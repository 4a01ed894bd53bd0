// The window in Chinese and in English: captions, status texts and message
// boxes in the chosen language, the choice saved for the next start, and
// files that keep their bytes whatever the language.

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/link_request.h"
#include "link/status_texts.h"
#include "monitor/auto_configure.h"
#include "monitor/change_log.h"
#include "monitor/zeroing.h"
#include "recording/csv_writer.h"
#include "sample/sampler.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/language_scope.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/language_choice.h"

namespace fbg::test {
namespace {

using namespace ui::ids;
using ui::Language;

QString U(const char* text) { return QString::fromUtf8(text); }

bool HasChinese(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  }
  return false;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The first line where two files part, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream la(a), lb(b);
  std::string x, y;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(la, x));
    const bool moreB = static_cast<bool>(std::getline(lb, y));
    if (!moreA && !moreB) return "same lines";
    if (moreA != moreB || x != y) {
      return "line " + std::to_string(line) + ": \"" + (moreA ? x : "<end>") + "\" vs \"" +
             (moreB ? y : "<end>") + "\"";
    }
  }
}

// What the operator reads in each language.
struct Expected {
  Language language;
  const char* title;
  const char* openButton;
  const char* saveData;
  const char* jumpMonitor;
  const char* firstChannel;
  const char* deviceMode;
  const char* zeroingDone;
  const char* choosePort;
  const char* closeWhileRecording;
  const char* qtCancel;  // Qt's own button text in the same language
};

const Expected kChinese{Language::Chinese,
                        "解调仪监控系统V2.2.6",
                        "打开",
                        "保存数据",
                        "跳变监测(pm):",
                        "通道01",
                        "波长模式",
                        "归零完成.",
                        "请选择串口号.",
                        "正在保存数据. 关闭窗口将停止记录, 确定关闭吗?",
                        "取消"};
const Expected kEnglish{Language::English,
                        "Interrogator Monitoring System V2.2.6",
                        "Open",
                        "Record data",
                        "Jump monitoring (pm):",
                        "CH01",
                        "Wavelength mode",
                        "Zeroing done.",
                        "Please choose a serial port.",
                        "Data are being recorded. Closing the window stops the recording. "
                        "Close anyway?",
                        "Cancel"};

class LanguageTest : public DialogTest, public ::testing::WithParamInterface<Expected> {};

TEST_P(LanguageTest, CaptionsStatusTextsAndMessageBoxesSpeakTheLanguage) {
  const Expected& e = GetParam();
  LanguageScope scope(e.language);
  StartDialog();
  EXPECT_EQ(dialog->windowTitle(), U(e.title));
  EXPECT_EQ(Text(kOpenClose), U(e.openButton));
  EXPECT_EQ(Text(kSaveData), U(e.saveData));
  EXPECT_EQ(Text(kJumpMonitor), U(e.jumpMonitor));
  EXPECT_EQ(Text(kChannelBoxes[0]), U(e.firstChannel));
  EXPECT_EQ(Control<QLabel>(kDeviceModeLabel)->text(), U(e.deviceMode));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), U(e.qtCancel));
  // In English no Chinese is left on any caption, but on the language box's
  // own, which reads the same in both.
  if (e.language == Language::English) {
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      if (label->text().contains(QStringLiteral("/Language"))) continue;
      EXPECT_FALSE(HasChinese(label->text())) << label->text().toStdString();
    }
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
      EXPECT_FALSE(HasChinese(button->text())) << button->text().toStdString();
    }
  }

  // A status text of the Qt-free code, looked up where it is shown.
  Click(kZeroSensors);
  HandleMessages();
  EXPECT_EQ(Text(kStatusText), U(e.zeroingDone));

  // A refusal of the Qt-free code in a message box.
  auto* port = Control<QComboBox>(kSerialPort);
  port->setCurrentIndex(-1);
  port->setEditText("");
  Click(kOpenClose);
  EXPECT_EQ(prompts.messages.value(0), U(e.choosePort));

  // The window's own question.
  Control<QLineEdit>(kSaveFolder)->setText(QString::fromStdString((dir / "r.csv").string()));
  Click(kSaveData);
  ASSERT_TRUE(Checked(kSaveData));
  prompts.yesAnswer = true;
  CloseWithCloseBox();
  EXPECT_EQ(prompts.questions.value(0), U(e.closeWhileRecording));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LanguageTest, ::testing::Values(kChinese, kEnglish),
                         [](const auto& info) {
                           return std::string(info.param.language == Language::Chinese ? "Chinese"
                                                                                       : "English");
                         });

// Every word the Qt-free code posts or returns has its English; the lookup
// leaves other texts (English ones with a number or a path) alone.
TEST(CoreTexts, EveryChineseTextOfTheQtFreeCodeHasItsEnglish) {
  const std::vector<std::string_view> texts = {kNoSerialPortText,
                                               kChooseSerialPortText,
                                               kEnterPortText,
                                               kChangeLogFailedText,
                                               kZeroingDoneText,
                                               kConfigNotSavedText,
                                               kAutoConfigureDoneText,
                                               kChooseSaveDirectoryText,
                                               kSetValidRateText,
                                               kEnterSavePathText,
                                               kStillWritingText,
                                               kRateTooHighText,
                                               "无法解析数据,数据长度小于7."};
  for (std::string_view text : texts) {
    const QString source = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    EXPECT_EQ(ui::ShownText(text), source) << "no translator: the source text";
    LanguageScope english(Language::English);
    const QString shown = ui::ShownText(text);
    EXPECT_NE(shown, source) << source.toStdString();
    EXPECT_FALSE(HasChinese(shown)) << shown.toStdString();
  }
  LanguageScope english(Language::English);
  for (const char* other : {"SN:12345", "归零完成. "}) {
    EXPECT_EQ(ui::ShownText(std::string_view(other)), U(other));
  }
}

// The texts with an error number, a path or a broker's reason come in the
// window's language, the number as words, never bare.
TEST(CoreTexts, ErrorNumbersBecomeTheSystemsReasonInTheWindowsLanguage) {
  const ui::StatusContext port7070{7070, 0};
  struct Case {
    const char* posted;
    ui::StatusContext context;
    const char* chinese;
    const char* english;
  };
  const std::string enoent = "Open file failed: /data/x.csv: " + std::string(std::strerror(ENOENT));
  const Case cases[] = {
      {"Bind failed with error code:98", port7070, "端口 7070 已被其他程序占用",
       "Port 7070 is in use by another program"},
      {"Bind failed with error code:98",
       {},
       "UDP 端口已被其他程序占用",
       "The UDP port is in use by another program"},
      {"MQTT: cannot connect to broker.lan:1883: Connection refused (retrying)",
       {},
       "MQTT: 无法连接 broker.lan:1883: Connection refused (稍后重试)",
       "MQTT: cannot connect to broker.lan:1883: Connection refused (retrying)"},
      {"Open Comm failed.", {0, ENOENT}, nullptr, nullptr},
      {"Bind failed with error code:13", port7070, nullptr, nullptr},
      {"recvfrom() failed with error code:104", {}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    for (Language language : {Language::Chinese, Language::English}) {
      LanguageScope scope(language);
      const QString shown = ui::ShownText(QString::fromUtf8(c.posted), c.context);
      SCOPED_TRACE(std::string(c.posted) + " -> " + shown.toStdString());
      const char* expected = language == Language::Chinese ? c.chinese : c.english;
      if (expected != nullptr) {
        EXPECT_EQ(shown, U(expected));
      }
      EXPECT_FALSE(shown.contains(QStringLiteral("error code")));
      EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral(":\\s*\\d+$"))));
      EXPECT_EQ(HasChinese(shown), language == Language::Chinese);
    }
  }
  const QString file = ui::ShownText(QString::fromStdString(enoent));
  EXPECT_TRUE(file.contains(QStringLiteral("/data/x.csv"))) << file.toStdString();
  EXPECT_TRUE(file.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << file.toStdString();
}

TEST(LanguageChoice, LocaleCodesAndPrecedence) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Language::English},
      {nullptr, nullptr, "zh_CN.UTF-8", Language::Chinese},
      {"", "", "zh_TW.Big5", Language::Chinese},
      {nullptr, nullptr, "zh", Language::Chinese},
      {nullptr, nullptr, "zh@pinyin", Language::Chinese},
      {nullptr, nullptr, "de_DE.UTF-8", Language::English},
      {nullptr, nullptr, "C", Language::English},
      {nullptr, nullptr, "POSIX", Language::English},
      {nullptr, nullptr, "zu_ZA.UTF-8", Language::English},
      {nullptr, nullptr, "zhx", Language::English},
      {"C.UTF-8", nullptr, "zh_CN.UTF-8", Language::English},  // LC_ALL first
      {"", "zh_CN.UTF-8", "en_GB.UTF-8", Language::Chinese},   // then LC_MESSAGES
      {"", "en_US.UTF-8", "zh_CN.UTF-8", Language::English},
      {"zh_SG", "en_US.UTF-8", "en_US.UTF-8", Language::Chinese},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
        << (c.lang ? c.lang : "-");
  }

  EXPECT_EQ(ui::ParseLanguage("zh"), Language::Chinese);
  EXPECT_EQ(ui::ParseLanguage("en"), Language::English);
  for (std::string_view bad : {"", "ZH", "zh_CN", "de", "en ", "english"}) {
    EXPECT_EQ(ui::ParseLanguage(bad), std::nullopt) << bad;
  }
  // --lang wins over the saved choice, the saved choice over the desktop; a
  // saved value that is no language is the desktop's.
  EXPECT_EQ(ui::ChooseLanguage(Language::English, "zh", Language::Chinese), Language::English);
  EXPECT_EQ(ui::ChooseLanguage(Language::Chinese, "en", Language::English), Language::Chinese);
  EXPECT_EQ(ui::ChooseLanguage(std::nullopt, "en", Language::Chinese), Language::English);
  EXPECT_EQ(ui::ChooseLanguage(std::nullopt, "zh", Language::English), Language::Chinese);
  EXPECT_EQ(ui::ChooseLanguage(std::nullopt, "", Language::Chinese), Language::Chinese);
  EXPECT_EQ(ui::ChooseLanguage(std::nullopt, "fr", Language::English), Language::English);
}

// Sets an environment variable for the scope and puts the old value back.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~EnvScope() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(DialogTest, LanguageChosenInTheWindowIsSavedAndTakenAtTheNextStart) {
  EnvScope all("LC_ALL", nullptr);
  EnvScope messages("LC_MESSAGES", nullptr);
  EnvScope lang("LANG", "zh_CN.UTF-8");
  const std::string config = ConfigFile().string();
  StartDialog();
  auto* box = Control<QComboBox>(kLanguage);
  EXPECT_EQ(box->currentIndex(), 0);  // the desktop's
  EXPECT_EQ(ui::StartLanguage(std::nullopt, config), Language::Chinese);

  Choose(kLanguage, box->findData(QStringLiteral("en")));
  EXPECT_EQ(ConfigKeys()["LANGUAGE"], "en");
  EXPECT_EQ(Text(kStatusText), U("语言将在下次启动时生效."));
  // This window keeps its language; the next start takes the choice, unless
  // forced.
  EXPECT_EQ(Text(kOpenClose), U("打开"));
  EXPECT_EQ(ui::StartLanguage(std::nullopt, config), Language::English);
  EXPECT_EQ(ui::StartLanguage(Language::Chinese, config), Language::Chinese);

  // The close-time save keeps the choice, and the next window shows it.
  CloseWithCloseBox();
  EXPECT_EQ(ConfigKeys()["LANGUAGE"], "en");
  StartDialog();
  EXPECT_EQ(Control<QComboBox>(kLanguage)->currentData().toString(), QStringLiteral("en"));

  // Back to the desktop's language.
  Choose(kLanguage, 0);
  EXPECT_EQ(ConfigKeys()["LANGUAGE"], "");
  EXPECT_EQ(ui::StartLanguage(std::nullopt, config), Language::Chinese);
  {
    EnvScope german("LANG", "de_DE.UTF-8");
    EXPECT_EQ(ui::StartLanguage(std::nullopt, config), Language::English);
  }
}

TEST_F(DialogTest, AnUnwritableConfigFileLeavesTheChoiceUnsavedAndSaysSo) {
  StartDialog();
  // A folder where the file should be: the atomic replace cannot happen.
  std::filesystem::remove(ConfigFile());
  std::filesystem::create_directory(ConfigFile());
  Choose(kLanguage, Control<QComboBox>(kLanguage)->findData(QStringLiteral("en")));
  EXPECT_EQ(Text(kStatusText), U("配置文件无法写入."));
  std::filesystem::remove(ConfigFile());
}

// What the window writes (config.ini, the column export) is the same byte
// for byte whichever language it speaks.
class FileBytesTest : public DialogTest {
 protected:
  const QSize kSessionSize{1260, 700};

  // The same session in a language: options set, sensors zeroed and
  // configured, the present wavelengths exported, the window closed.
  std::pair<std::string, std::string> Session(Language language) {
    LanguageScope scope(language);
    std::filesystem::remove(ConfigFile());
    std::filesystem::remove(dir / "export.csv");
    WriteConfig("RATE=2\nDRAWPV=1\n");
    StartDialog();
    for (int c : {0, 2, 5}) {
      tables->ChannelPresent[c].store(1);
      for (int s = 0; s < 3; ++s) {
        tables->sensors.LastWavelength[SensorIndex(c, s)].store(1530000.5f + 1000.0f * s + c);
      }
    }
    Click(kSingleSensor);
    Click(kAutoRange);
    Click(kZeroSensors);
    Click(kAutoConfigure);
    prompts.saveAnswer = QString::fromStdString((dir / "export.csv").string());
    Click(kExportColumns);
    // The window's size is saved too; the two languages' first sizes differ.
    dialog->resize(kSessionSize);
    CloseWithCloseBox();
    return {ReadBytes(ConfigFile()), ReadBytes(dir / "export.csv")};
  }
};

TEST_F(FileBytesTest, ConfigFileAndExportKeepTheirBytesInEitherLanguage) {
  const auto chinese = Session(Language::Chinese);
  const auto english = Session(Language::English);
  ASSERT_FALSE(chinese.first.empty());
  ASSERT_NE(chinese.second.find("CH01,CH03,CH06,"), std::string::npos) << chinese.second;
  EXPECT_EQ(ConfigKeys()["RATE"], "2");
  EXPECT_TRUE(english.first == chinese.first) << FirstDifference(chinese.first, english.first);
  EXPECT_TRUE(english.second == chinese.second) << FirstDifference(chinese.second, english.second);
}

}  // namespace
}  // namespace fbg::test
