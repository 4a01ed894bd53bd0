#include "tools/fbg_sim/file_output.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fbg::sim {
namespace {
constexpr size_t kFileBuffer = 1 << 20;
}

FileOutput::FileOutput(const std::string& path) : path_(path) {
  if (path == "-") {
    f_ = stdout;
  } else {
    f_ = std::fopen(path.c_str(), "wb");
    if (f_ == nullptr) {
      throw std::runtime_error("cannot create '" + path + "': " + std::strerror(errno));
    }
    owned_ = true;
  }
  std::setvbuf(f_, nullptr, _IOFBF, kFileBuffer);
}

FileOutput::~FileOutput() {
  if (owned_ && f_ != nullptr) std::fclose(f_);
}

void FileOutput::Write(std::span<const uint8_t> bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) {
    throw std::runtime_error("write to '" + path_ + "' failed: " + std::strerror(errno));
  }
  written_ += bytes.size();
}

void FileOutput::Flush(bool final) {
  if (std::fflush(f_) != 0 && final) {
    throw std::runtime_error("write to '" + path_ + "' failed: " + std::strerror(errno));
  }
}

}  // namespace fbg::sim
