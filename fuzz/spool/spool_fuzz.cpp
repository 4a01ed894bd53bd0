// Arbitrary bytes as the segment a crashed run left in a spool folder (the
// magic first, then anything). Opening, handing out and appending must never
// crash, and whatever is handed out passed its check.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "publish/spool.h"
#include "publish/spool_frame.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fbg-spool-fuzz-" + std::to_string(::getpid()));
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& dir = Folder();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / "00000000000000000000.seg", std::ios::binary);
    out << fbg::kSpoolMagic;
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The bytes alone, as one frame, too.
  std::string_view payload;
  size_t frame = 0;
  fbg::ParseSpoolFrame(std::string_view(reinterpret_cast<const char*>(data), size), &payload,
                       &frame);

  fbg::Spool spool;
  std::string error;
  if (!spool.Open(dir.string(), 1 << 20, &error)) return 0;
  uint64_t index = 0;
  std::string message;
  uint64_t handed = 0;
  while (spool.Next(&index, &message)) {
    if (index != handed++) std::abort();
  }
  spool.Append("after");
  while (spool.Next(&index, &message)) {
    if (message != "after") std::abort();
  }
  spool.Close();
  return 0;
}
