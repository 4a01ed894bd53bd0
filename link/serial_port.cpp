#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fbg {
namespace {

bool SpeedFor(uint32_t baudRate, speed_t& speed) {
  switch (baudRate) {
    case 19200:
      speed = B19200;
      return true;
    case 115200:
      speed = B115200;
      return true;
    case 921600:
      speed = B921600;
      return true;
    default:
      return false;
  }
}

bool ApplyLineSettings(int fd, uint32_t baudRate) {
  speed_t speed;
  if (!SpeedFor(baudRate, speed)) return false;
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Reads return at once with whatever is there; the wait is the poll before.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

void DropModemLines(int fd, int lines) {
  // A pseudo-terminal has no modem lines and refuses this; that is fine.
  (void)ioctl(fd, TIOCMBIC, &lines);
}

bool GoneError(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EBADF; }

}  // namespace

SerialOpenError SerialPort::OpenSerial(const std::string& path, uint32_t baudRate) {
  CloseSerial();
  lastOpenError_ = 0;
  if (path.empty()) return SerialOpenError::NoPort;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastOpenError_ = errno;
    return SerialOpenError::OpenFailed;
  }
  // Not shared: a second station (or any cooperating program) gets "in use".
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    lastOpenError_ = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return SerialOpenError::OpenFailed;
  }
  (void)ioctl(fd, TIOCEXCL);
  if (!ApplyLineSettings(fd, baudRate)) {
    lastOpenError_ = errno;
    ::close(fd);
    return SerialOpenError::SettingsRefused;
  }
  DropModemLines(fd, TIOCM_DTR | TIOCM_RTS);
  tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  return SerialOpenError::None;
}

SerialRead SerialPort::ReadSerial(uint8_t (&area)[kSerialReadSize], int timeoutMs) {
  std::memset(area, 0, sizeof area);
  SerialRead result;
  if (fd_ < 0) return result;
  pollfd p{fd_, POLLIN, 0};
  const int n = ::poll(&p, 1, timeoutMs);
  if (n <= 0) return result;  // nothing yet, or interrupted
  const bool hangup = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (p.revents & POLLIN) {
    const ssize_t r = ::read(fd_, area, sizeof area);
    if (r > 0) {
      // Bytes that arrived before a hang-up are still delivered; the hang-up
      // shows again on the next poll.
      result.count = static_cast<size_t>(r);
      return result;
    }
    if (r < 0 && GoneError(errno)) result.deviceGone = true;
  }
  if (hangup) result.deviceGone = true;
  return result;
}

void SerialPort::CloseSerial() {
  if (fd_ < 0) return;
  DropModemLines(fd_, TIOCM_DTR);
  tcflush(fd_, TCIOFLUSH);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace fbg
