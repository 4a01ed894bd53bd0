// Worker messages of a kind still waiting for the window are merged, latest
// text first, so a flood queues at most one event per kind.

#include "ui/main_dialog/pending_messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/dialog_fixture.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::ui {
namespace {

TEST(PendingMessages, AWaitingKindTakesTheLatestTextAndNoNewEvent) {
  PendingMessages p;
  EXPECT_TRUE(p.Put(WindowMessage::StatusText, "SN:1"));
  EXPECT_FALSE(p.Put(WindowMessage::StatusText, "SN:2"));
  EXPECT_TRUE(p.Put(WindowMessage::ModeChanged, "ResetOS"));
  EXPECT_FALSE(p.Put(WindowMessage::ModeChanged, "ResetWL"));
  EXPECT_TRUE(p.Put(WindowMessage::LinkOpened, ""));
  EXPECT_EQ(p.Merged(), 2u);

  EXPECT_EQ(p.Take(WindowMessage::StatusText), std::optional<std::string>("SN:2"));
  EXPECT_EQ(p.Take(WindowMessage::StatusText), std::nullopt);
  EXPECT_EQ(p.Take(WindowMessage::ModeChanged), std::optional<std::string>("ResetWL"));
  EXPECT_EQ(p.Take(WindowMessage::LinkOpened), std::optional<std::string>(""));
  // Taken: the next message of the kind needs an event again.
  EXPECT_TRUE(p.Put(WindowMessage::StatusText, "SN:3"));
}

// Two workers flood while the window takes: every event the window gets
// finds a message, the events never outnumber what the window took plus one
// per kind, and the last text posted is the last one seen.
TEST(PendingMessages, AFloodQueuesNoMoreThanOneEventPerKind) {
  PendingMessages p;
  std::atomic<int> events{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 2; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 100000; ++i) {
        const WindowMessage kind = i % 2 ? WindowMessage::ModeChanged : WindowMessage::StatusText;
        if (p.Put(kind, "w" + std::to_string(w) + ":" + std::to_string(i))) ++events;
      }
      ++finished;
    });
  }
  int taken = 0;
  std::string lastStatus;
  while (finished.load() < 2) {
    for (WindowMessage kind : {WindowMessage::StatusText, WindowMessage::ModeChanged}) {
      if (auto t = p.Take(kind)) {
        ++taken;
        if (kind == WindowMessage::StatusText) lastStatus = *t;
      }
    }
    EXPECT_LE(events.load(), taken + 2);
  }
  for (auto& t : workers) t.join();
  while (auto t = p.Take(WindowMessage::StatusText)) {
    ++taken;
    lastStatus = *t;
  }
  if (p.Take(WindowMessage::ModeChanged)) ++taken;
  EXPECT_EQ(events.load(), taken);
  EXPECT_EQ(events.load() + static_cast<int>(p.Merged()), 200000);
  EXPECT_TRUE(lastStatus == "w0:99998" || lastStatus == "w1:99998") << lastStatus;
}

}  // namespace
}  // namespace fbg::ui

namespace fbg::test {
namespace {

using namespace ui::ids;

// 5,000 datagrams alternating a wavelength and a spectrum frame used to queue
// 5,000 table resets on the window thread, and one status text per serial
// number. Now the window finds at most one of each waiting and acts on the
// state as it is when it gets there.
TEST_F(DialogTest, AFloodOfModeChangesAndSerialNumbersQueuesOneEventEach) {
  StartDialog();
  QCoreApplication::sendPostedEvents(dialog.get());
  std::thread worker([&] {
    for (int i = 0; i < 5000; ++i) {
      const bool spectrum = i % 2 == 0;
      tables->modes.DeviceMode.store(spectrum ? kSpectrumMode : kWavelengthMode);
      dialog->Post(WindowMessage::ModeChanged, spectrum ? "ResetOS" : "ResetWL");
      dialog->Post(WindowMessage::StatusText, "SN:" + std::to_string(i));
    }
  });
  worker.join();
  // One handling per kind empties the queue.
  QCoreApplication::sendPostedEvents(dialog.get());
  EXPECT_EQ(Text(kStatusText), "SN:4999");
  EXPECT_EQ(Text(kDeviceModeLabel), QString::fromUtf8("波长模式"));
  tables->modes.DeviceMode.store(kSpectrumMode);
  QCoreApplication::sendPostedEvents(dialog.get());
  EXPECT_EQ(Text(kDeviceModeLabel), QString::fromUtf8("波长模式"));  // nothing was left queued
}

}  // namespace
}  // namespace fbg::test
