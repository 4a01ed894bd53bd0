#pragma once
// HTTP Basic authentication of fbg-web: a file of USER:HASH lines, the hash
// as crypt(3) writes it (yescrypt "$y$", SHA-512 "$6$", bcrypt "$2b$", as in
// /etc/shadow), so that the entries can also be made with the system's own
// tools. Blank lines and lines starting with '#' are skipped.
//
// A browser sends the credentials with every request; hashing is slow on
// purpose, so a header once found right is remembered (a few, compared in
// constant time) and checked again only when new. Any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace fbg::webapp {

class AuthFile {
 public:
  // Fails naming the file and the system's reason, or the line that is not
  // USER:HASH.
  static Result<AuthFile> Load(const std::string& path);

  // value: the Authorization header ("Basic base64(user:password)").
  bool Accepts(std::string_view authorization);

  AuthFile(AuthFile&& other) noexcept : users_(std::move(other.users_)) {}
  AuthFile& operator=(AuthFile&& other) noexcept {
    users_ = std::move(other.users_);
    return *this;
  }

 private:
  AuthFile() = default;
  std::map<std::string, std::string, std::less<>> users_;  // user -> hash
  std::mutex mutex_;
  std::vector<std::string> accepted_;  // headers found right, newest last
};

// The line USER:HASH for password (yescrypt with a fresh salt).
Result<std::string> HashPasswordLine(const std::string& user, const std::string& password);

// RFC 4648 base64, padding required; nullopt when not base64.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace fbg::webapp
