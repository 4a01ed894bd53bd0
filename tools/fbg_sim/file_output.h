#pragma once
// The raw byte stream into a capture file, exactly as it would go over the
// wire: no header, no separators. --replay sends such a file back.

#include <cstdio>
#include <string>

#include "tools/fbg_sim/output.h"

namespace fbg::sim {

class FileOutput final : public Output {
 public:
  // path "-" writes to standard output. Throws std::runtime_error when the
  // file cannot be created.
  explicit FileOutput(const std::string& path);
  ~FileOutput() override;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  void Write(std::span<const uint8_t> bytes) override;
  // Non-final flushes hand the bytes to the system (a paced run can be
  // followed with tail); the final one also reports write errors.
  void Flush(bool final) override;
  uint64_t BytesWritten() const { return written_; }

 private:
  std::string path_;
  std::FILE* f_ = nullptr;
  bool owned_ = false;
  uint64_t written_ = 0;
};

}  // namespace fbg::sim
