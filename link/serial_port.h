#pragma once
// A serial port on termios: raw 8N1, no flow control, DTR and RTS cleared,
// non-blocking reads after a bounded poll. Opens pseudo-terminals as well as
// real ports. One owner thread (the receive worker); the window reaches the
// port only through SerialPortRegistry.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fbg {

inline constexpr size_t kSerialReadSize = 64;  // bytes per read

enum class SerialOpenError {
  None,
  NoPort,           // "请选择串口号."
  OpenFailed,       // "Open Comm failed." (missing, in use, no access)
  SettingsRefused,  // "Setting Comm parameters error." (not a terminal, speed refused)
};

struct SerialRead {
  size_t count = 0;         // bytes placed in the area
  bool deviceGone = false;  // hang-up, EOF or EIO: the port must be closed
};

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort() { CloseSerial(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens path exclusively and applies the line settings. On failure nothing
  // stays open. baudRate must be 19200, 115200 or 921600 (else SettingsRefused).
  SerialOpenError OpenSerial(const std::string& path, uint32_t baudRate);

  // Waits at most timeoutMs for bytes, then reads at most kSerialReadSize.
  // A failed read counts as 0 bytes unless the device is gone.
  SerialRead ReadSerial(uint8_t (&area)[kSerialReadSize], int timeoutMs);

  // Drops DTR, discards both directions and closes. Nothing when closed.
  void CloseSerial();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // errno of the last failed OpenSerial (EBUSY: another program holds the
  // port); 0 after a successful one.
  int LastOpenError() const { return lastOpenError_; }

 private:
  int fd_ = -1;
  int lastOpenError_ = 0;
};

}  // namespace fbg
