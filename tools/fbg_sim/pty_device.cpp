#include "tools/fbg_sim/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fbg::sim {
namespace {

// Bytes from the station kept while looking for a command; commands are 6
// bytes, anything older cannot be part of one.
constexpr size_t kCommandWindow = 64;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

PtyDevice::PtyDevice(std::string linkPath) : linkPath_(std::move(linkPath)) {}

PtyDevice::~PtyDevice() { Close(); }

void PtyDevice::Open() {
  Close();
  const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) Fail("posix_openpt");
  if (grantpt(m) != 0 || unlockpt(m) != 0) {
    const int e = errno;
    close(m);
    errno = e;
    Fail("grantpt/unlockpt");
  }
  char name[256] = {};
  if (ptsname_r(m, name, sizeof name) != 0) {
    const int e = errno;
    close(m);
    errno = e;
    Fail("ptsname");
  }
  const int s = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s < 0) {
    const int e = errno;
    close(m);
    errno = e;
    Fail(std::string("open ") + name);
  }
  // Raw: no echo of the station's commands back into its own stream, no
  // translation of CR/LF or of the 0x11/0x13 bytes the frames hold.
  termios tio{};
  if (tcgetattr(s, &tio) == 0) {
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(s, TCSANOW, &tio);
  }
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  master_ = m;
  slaveKeep_ = s;
  slavePath_ = name;
  pending_.clear();
  pendingAt_ = 0;
  commandBytes_.clear();
  if (!linkPath_.empty()) {
    // Replace atomically: a station polling the name never sees it missing.
    const std::string tmp = linkPath_ + ".tmp" + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(slavePath_.c_str(), tmp.c_str()) != 0) Fail("symlink " + tmp);
    if (rename(tmp.c_str(), linkPath_.c_str()) != 0) {
      const int e = errno;
      unlink(tmp.c_str());
      errno = e;
      Fail("rename to " + linkPath_);
    }
  }
}

void PtyDevice::RemoveLink() {
  if (linkPath_.empty() || slavePath_.empty()) return;
  // Only our own link: another run may have taken the name over.
  char target[256] = {};
  const ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
  if (n > 0 && slavePath_ == std::string(target, static_cast<size_t>(n))) unlink(linkPath_.c_str());
}

void PtyDevice::Close() {
  if (master_ < 0) return;
  RemoveLink();
  close(slaveKeep_);
  close(master_);
  master_ = -1;
  slaveKeep_ = -1;
  pending_.clear();
  pendingAt_ = 0;
}

bool PtyDevice::DrainPending() {
  while (pendingAt_ < pending_.size()) {
    const ssize_t n = write(master_, pending_.data() + pendingAt_, pending_.size() - pendingAt_);
    if (n > 0) {
      pendingAt_ += static_cast<size_t>(n);
      written_ += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;  // full (EAGAIN) or failing: try again later
  }
  pending_.clear();
  pendingAt_ = 0;
  return true;
}

void PtyDevice::Write(std::span<const uint8_t> bytes) {
  if (master_ < 0 || !DrainPending()) {
    ++dropped_;
    return;
  }
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += static_cast<size_t>(n);
      written_ += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (at == 0) {
    ++dropped_;  // nothing of it went out: drop it whole
  } else if (at < bytes.size()) {
    pending_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    pendingAt_ = 0;
  }
}

void PtyDevice::Flush(bool final) {
  if (master_ < 0) return;
  if (!final) {
    DrainPending();
    return;
  }
  // The end of a run: give a reader a moment to take the rest of a frame
  // begun, as long as it keeps taking bytes (nobody may be reading at all).
  int idle = 0;
  size_t last = pendingAt_;
  while (!DrainPending() && idle < 10) {
    idle = pendingAt_ == last ? idle + 1 : 0;
    last = pendingAt_;
    usleep(10'000);
  }
}

std::optional<DeviceMode> PtyDevice::PollCommands(std::chrono::nanoseconds timeout) {
  if (master_ < 0) return std::nullopt;
  pollfd p{master_, POLLIN, 0};
  const long long ns = timeout.count() < 0 ? 0 : timeout.count();
  const timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  if (ppoll(&p, 1, &ts, nullptr) <= 0 || !(p.revents & POLLIN)) return std::nullopt;
  std::optional<DeviceMode> mode;
  char buf[256];
  while (true) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    commandBytes_.append(buf, static_cast<size_t>(n));
    // Commands in the order they came; bytes before and between are ignored.
    while (true) {
      const size_t w = commandBytes_.find(kWavelengthCommand);
      const size_t s = commandBytes_.find(kSpectrumCommand);
      if (w == std::string::npos && s == std::string::npos) break;
      const bool wavelengthFirst = s == std::string::npos || (w != std::string::npos && w < s);
      mode = wavelengthFirst ? DeviceMode::kWavelength : DeviceMode::kSpectrum;
      commandBytes_.erase(0, (wavelengthFirst ? w : s) + sizeof(kWavelengthCommand) - 1);
    }
    if (commandBytes_.size() > kCommandWindow) {
      commandBytes_.erase(0, commandBytes_.size() - kCommandWindow);
    }
  }
  return mode;
}

}  // namespace fbg::sim
