/*
 * Checks HTTP Basic credentials against USER:HASH lines loaded from a file, and makes such lines.
 * Load fills users_ once. Accepts first compares the header with recently accepted ones under
 * mutex_. Only on a miss does it decode the base64, look up the user and rehash the password with
 * crypt_r, adding the header to that list on success. Hashing runs without the lock, so threads
 * can check different headers at once.
 */
#include "apps/web/auth_file.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace fbg::webapp {
namespace {

// Headers remembered as right: a few users on a few devices.
constexpr size_t kAcceptedKept = 16;
constexpr std::string_view kBasic = "Basic ";

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The sizes are compared in the open; only the bytes are compared in constant time.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Example: "QQ==" gives digits 16,16 and two pads; v is 0x410000, so only v>>16, 'A', is kept.
  // Empty text gives an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    int d[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<size_t>(k)];
      // '=' counts as padding only as the third or fourth character of the last group; after a
      // first '=', any character but '=' fails.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        d[k] = 0;
        ++pad;
      } else if (pad > 0 || (d[k] = Base64Digit(c)) < 0) {
        return std::nullopt;
      }
    }
    const uint32_t v = (static_cast<uint32_t>(d[0]) << 18) | (static_cast<uint32_t>(d[1]) << 12) |
                       (static_cast<uint32_t>(d[2]) << 6) | static_cast<uint32_t>(d[3]);
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

Result<AuthFile> AuthFile::Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) return Fail("--auth-file: cannot read " + path + ": " + std::strerror(errno));
  AuthFile file;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const size_t colon = line.find(':');
    // Rejects an empty user, a line with no colon and a hash not starting with '$'; a user named
    // twice keeps the later line.
    if (colon == 0 || colon == std::string::npos || line.size() < colon + 2 ||
        line[colon + 1] != '$') {
      return Fail("--auth-file: " + path + " line " + std::to_string(number) +
                  " is not USER:HASH (make one with fbg-web --hash-password USER)");
    }
    file.users_[line.substr(0, colon)] = line.substr(colon + 1);
  }
  // bad() tells a read error apart from the normal end of the file.
  if (in.bad()) return Fail("--auth-file: cannot read " + path + ": " + std::strerror(errno));
  if (file.users_.empty()) return Fail("--auth-file: " + path + " holds no USER:HASH line");
  return file;
}

bool AuthFile::Accepts(std::string_view header) {
  {
    std::lock_guard lock(mutex_);
    for (const std::string& known : accepted_) {
      if (SameText(known, header)) return true;
    }
  }
  if (!header.starts_with(kBasic)) return false;
  const std::optional<std::string> decoded = DecodeBase64(header.substr(kBasic.size()));
  if (!decoded) return false;
  const size_t colon = decoded->find(':');
  if (colon == std::string::npos) return false;
  const auto user = users_.find(std::string_view(*decoded).substr(0, colon));
  if (user == users_.end()) return false;
  const std::string password = decoded->substr(colon + 1);
  auto data = std::make_unique<crypt_data>();
  // The stored hash is the setting, so crypt_r reuses its method and salt; a right password
  // reproduces the stored text exactly. A result starting with '*' is crypt's mark of failure.
  const char* hashed = crypt_r(password.c_str(), user->second.c_str(), data.get());
  if (hashed == nullptr || hashed[0] == '*' || !SameText(hashed, user->second)) return false;
  std::lock_guard lock(mutex_);
  accepted_.emplace_back(header);
  // Past kAcceptedKept entries the oldest header is dropped.
  if (accepted_.size() > kAcceptedKept) accepted_.erase(accepted_.begin());
  return true;
}

Result<std::string> HashPasswordLine(const std::string& user, const std::string& password) {
  if (password.empty()) return Fail("--hash-password: the password read is empty");
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // Cost 0 asks for the method's default, and passing no random bytes lets the library draw the
  // salt itself.
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr) {
    return Fail(std::string("--hash-password: cannot make a salt: ") + std::strerror(errno));
  }
  auto data = std::make_unique<crypt_data>();
  const char* hashed = crypt_r(password.c_str(), salt, data.get());
  if (hashed == nullptr || hashed[0] == '*') {
    return Fail(std::string("--hash-password: cannot hash: ") + std::strerror(errno));
  }
  return user + ":" + hashed;
}

}  // namespace fbg::webapp
