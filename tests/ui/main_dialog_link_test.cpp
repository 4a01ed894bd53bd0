// Opening and closing the link from the dialog, over a real UDP socket on the
// loopback interface.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRadioButton>
#include <QTest>

#include "tests/support/free_udp_port.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

using namespace ui::ids;

void SendDatagram(int port, const std::string& bytes, const char* from = nullptr) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (from != nullptr) {
    // Every 127.x address is the loopback interface: a second sender.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  close(fd);
}

TEST_F(DialogTest, OperatorMistakesShowTheirMessageBoxes) {
  StartDialog();
  auto* port = Control<QComboBox>(kSerialPort);
  port->setCurrentIndex(-1);
  port->setEditText("");
  Click(kOpenClose);
  EXPECT_EQ(prompts.messages.value(0), QString::fromUtf8("请选择串口号."));

  Click(kUdpRadio);
  EXPECT_TRUE(Control<QWidget>(kReceivePort)->isEnabled());
  EXPECT_FALSE(Control<QWidget>(kSerialPort)->isEnabled());
  Control<QLineEdit>(kReceivePort)->setText("0");
  // Enter on a control that is neither button nor edit acts as a click on 1017.
  auto* box = Control<QWidget>(kCompactList);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(prompts.messages.value(1), QString::fromUtf8("请输入端口号."));
  EXPECT_EQ(prompts.messages.size(), 2);
  // On a push button, Enter presses that button instead.
  auto* hideAll = Control<QWidget>(kHideAllChannels);
  hideAll->setFocus();
  QTest::keyClick(hideAll, Qt::Key_Return);
  EXPECT_EQ(dialog->Options().ChannelShown[0], 0);
  EXPECT_EQ(prompts.messages.size(), 2);
  EXPECT_EQ(dialog->Link().Phase(), LinkPhase::Closed);
}

TEST_F(DialogTest, UdpLinkOpensCountsDataShowsSenderAndCloses) {
  StartDialog();
  Click(kUdpRadio);
  const int port = FreeUdpPort();
  Control<QLineEdit>(kReceivePort)->setText(QString::number(port) + ".9");
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return Text(kOpenClose) == QString::fromUtf8("关闭"); }));
  EXPECT_TRUE(dialog->RefreshTimerActive());
  for (int id : {kSerialPort, kSerialRadio, kUdpRadio, kBaudRate, kProtocol}) {
    EXPECT_FALSE(Control<QWidget>(id)->isEnabled()) << id;
  }

  SendDatagram(port, std::string("\x01\x02\x03", 3));
  ASSERT_TRUE(WaitFor([&] { return Text(kReceiveCounter) == "1"; }));
  EXPECT_TRUE(WaitFor([&] { return Text(kSourceAddress) == "127.0.0.1"; }));
  EXPECT_TRUE(WaitFor([&] { return Text(kPassCounter).toInt() > 2; }));

  Click(kOpenClose);
  EXPECT_EQ(Text(kOpenClose), QString::fromUtf8("打开"));
  EXPECT_EQ(dialog->Link().Phase(), LinkPhase::Closed);
  EXPECT_FALSE(dialog->RefreshTimerActive());
  for (int id : {kSerialPort, kSerialRadio, kUdpRadio, kBaudRate, kProtocol}) {
    EXPECT_TRUE(Control<QWidget>(id)->isEnabled()) << id;
  }
  EXPECT_TRUE(prompts.messages.isEmpty());

  // Reopened: the pass counter starts again from 0.
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return Text(kOpenClose) == QString::fromUtf8("关闭"); }));
  EXPECT_LE(dialog->TickCount(), 2);
}

// The IP field shows the last sender; only an address the operator typed
// filters the senders at the next opening.
TEST_F(DialogTest, AShownSenderIsNoFilterATypedAddressIs) {
  StartDialog();
  Click(kUdpRadio);
  const int port = FreeUdpPort();
  Control<QLineEdit>(kReceivePort)->setText(QString::number(port));
  const LinkState& state = dialog->Link().State();
  const auto reopen = [&] {
    Click(kOpenClose);
    ASSERT_EQ(dialog->Link().Phase(), LinkPhase::Closed);
    Click(kOpenClose);
    ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));
  };
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));
  SendDatagram(port, "\x01", "127.0.0.1");
  ASSERT_TRUE(WaitFor([&] { return Text(kSourceAddress) == "127.0.0.1"; }));

  // The device comes back under another address: still heard after a reopen.
  reopen();
  const int32_t before = state.ReceiveCount.load();
  SendDatagram(port, "\x02", "127.0.0.2");
  ASSERT_TRUE(WaitFor([&] { return state.ReceiveCount.load() == before + 1; }));
  EXPECT_TRUE(WaitFor([&] { return Text(kSourceAddress) == "127.0.0.2"; }));
  EXPECT_EQ(state.ForeignDatagrams.load(), 0u);

  // Typed by the operator, the address is a filter.
  auto* ip = Control<QLineEdit>(kSourceAddress);
  Click(kOpenClose);
  ip->clear();
  QTest::keyClicks(ip, "127.0.0.1");
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));
  SendDatagram(port, "\x03", "127.0.0.2");
  EXPECT_TRUE(WaitFor([&] { return state.ForeignDatagrams.load() == 1u; }));
  EXPECT_TRUE(WaitFor([&] { return Text(kStatusText).contains("127.0.0.2"); }));
}

TEST_F(DialogTest, ClosingTheWindowWithTheLinkOpenStopsTheWorker) {
  StartDialog();
  Click(kUdpRadio);
  const int port = FreeUdpPort();
  Control<QLineEdit>(kReceivePort)->setText(QString::number(port));
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));
  CloseWithCloseBox();
  EXPECT_EQ(dialog->Link().Phase(), LinkPhase::Closed);
  EXPECT_FALSE(dialog->RefreshTimerActive());
  EXPECT_EQ(ConfigKeys().at("COM"), "-1");
  dialog.reset();
}

// The saved link of the last close comes back at the next start and opens as
// a click on 1017 would: the port box keeps the saved choice (a listed item
// is selected), and the hidden group follows "MODBUSTCP".
TEST_F(DialogTest, AutoStartOpensTheSavedUdpLinkAndTheNextCloseKeepsIt) {
  StartDialog();
  auto* ports = Control<QComboBox>(kSerialPort);
  const int listed = ports->count() > 1 ? 1 : 0;
  const std::string listedName = ports->itemText(listed).toStdString();
  const int port = FreeUdpPort();
  WriteConfig("AUTOSTART=1\nLINK=1\nUDPPORT=" + std::to_string(port) + "\nPORTNAME=" + listedName +
              "\nMODBUSTCP=1\n");
  StartDialog();
  ASSERT_TRUE(WaitFor([&] { return Text(kOpenClose) == QString::fromUtf8("关闭"); }));
  EXPECT_TRUE(Checked(kAutoStart));
  EXPECT_TRUE(Checked(kUdpRadio));
  EXPECT_FALSE(Checked(kSerialRadio));
  EXPECT_EQ(Text(kReceivePort), QString::number(port));
  EXPECT_EQ(Control<QComboBox>(kSerialPort)->currentIndex(), listed);
  EXPECT_TRUE(Checked(kModbusEnable));
  EXPECT_EQ(tables->modes.LinkKind.load(), kLinkUdp);
  EXPECT_TRUE(dialog->RefreshTimerActive());

  SendDatagram(port, std::string("\x01\x02\x03", 3));
  EXPECT_TRUE(WaitFor([&] { return Text(kReceiveCounter) == "1"; }));
  EXPECT_TRUE(prompts.messages.isEmpty());

  CloseWithCloseBox();
  const auto keys = ConfigKeys();
  EXPECT_EQ(keys.at("LINK"), "1");
  EXPECT_EQ(keys.at("UDPPORT"), std::to_string(port));
  EXPECT_EQ(keys.at("PORTNAME"), listedName);
  EXPECT_EQ(keys.at("MODBUSTCP"), "1");
  EXPECT_EQ(keys.at("AUTOSTART"), "1");
}

}  // namespace
}  // namespace fbg::test

namespace fbg::test {
namespace {

using namespace ui::ids;

// The master side of a pseudo-terminal that stands in for the device.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd_ >= 0 && grantpt(fd_) == 0 && unlockpt(fd_) == 0) {
      if (const char* name = ptsname(fd_)) slave_ = name;
    }
  }
  ~PseudoTerminal() {
    if (fd_ >= 0) close(fd_);
  }
  const std::string& SlavePath() const { return slave_; }
  // Bytes as the device sends them.
  bool Write(const std::string& bytes) {
    return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Bytes the station wrote, waiting at most timeoutMs for the first ones.
  std::string Read(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    std::string out;
    if (poll(&p, 1, timeoutMs) <= 0) return out;
    char buffer[64];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) out.assign(buffer, static_cast<size_t>(n));
    return out;
  }

 private:
  int fd_ = -1;
  std::string slave_;
};

TEST_F(DialogTest, ModeButtonsSendTheirCommandsOverAnOpenSerialLink) {
  PseudoTerminal device;
  ASSERT_FALSE(device.SlavePath().empty());
  StartDialog();
  // Without an open port the buttons change nothing.
  Click(kSpectrumModeButton);
  EXPECT_EQ(dialog->Options().GraphYMin, 1510000.0f);

  auto* port = Control<QComboBox>(kSerialPort);
  port->setEditText(QString::fromStdString(device.SlavePath()));
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return Text(kOpenClose) == QString::fromUtf8("关闭"); }));

  Click(kSpectrumModeButton);
  EXPECT_EQ(device.Read(2000), "*chs!;");
  EXPECT_EQ(dialog->Options().GraphYMin, 0.0f);
  EXPECT_EQ(dialog->Options().GraphYMax, 5000.0f);
  Click(kWavelengthModeButton);
  EXPECT_EQ(device.Read(2000), "*chw!;");

  Click(kOpenClose);
  EXPECT_EQ(dialog->Link().Phase(), LinkPhase::Closed);
  EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(DialogTest, AutoStartOpensTheSavedSerialPortThatIsNotListed) {
  PseudoTerminal device;
  ASSERT_FALSE(device.SlavePath().empty());
  WriteConfig("AUTOSTART=1\nLINK=0\nPORTNAME=" + device.SlavePath() + "\nUDPPORT=9000\n");
  StartDialog();
  ASSERT_TRUE(WaitFor([&] { return Text(kOpenClose) == QString::fromUtf8("关闭"); }));
  EXPECT_TRUE(Checked(kAutoStart));
  EXPECT_TRUE(Checked(kSerialRadio));
  EXPECT_EQ(Text(kSerialPort), QString::fromStdString(device.SlavePath()));
  EXPECT_EQ(Control<QComboBox>(kSerialPort)->currentIndex(), -1);
  EXPECT_FALSE(Control<QWidget>(kReceivePort)->isEnabled());
  EXPECT_FALSE(Checked(kModbusEnable));

  ASSERT_TRUE(device.Write("\x01\x02\x03"));
  EXPECT_TRUE(WaitFor([&] { return Text(kReceiveCounter).toInt() >= 1; }));
  Click(kOpenClose);
  EXPECT_EQ(dialog->Link().Phase(), LinkPhase::Closed);
  EXPECT_TRUE(prompts.messages.isEmpty());
}

}  // namespace
}  // namespace fbg::test
