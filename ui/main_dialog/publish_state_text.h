#pragma once
// The publisher's state in the status line: "MQTT: 已连接" while the broker
// takes the messages, "MQTT: 断开, 缓存 N 条" while they wait in the spool,
// and every message that will never be published (dropped from a full spool,
// not written to it, not queued) counted after it, never left out.
// Pure: tested without a window.

#include <QString>

#include "publish/publisher.h"

namespace fbg::ui {

QString PublishStateText(const PublisherStatus& status);

// The text the label makes room for: a refused run with millions spooled and
// some lost (the reason goes to the tooltip only).
QString TypicalPublishStateText();

}  // namespace fbg::ui
