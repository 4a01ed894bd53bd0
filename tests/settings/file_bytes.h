/*
 * Whole-file helpers for the tests: FileBytes returns a file's bytes as they are, and WriteBytes
 * replaces a file's content with exactly the given bytes. Both use binary mode, so no line-end
 * conversion happens.
 */
#pragma once
// Reading and writing whole files for the settings tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fbg::test {

inline std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fbg::test
