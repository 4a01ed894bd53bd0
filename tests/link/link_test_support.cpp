/*
 * Reads until want bytes have arrived or the limit has passed. Each poll waits at most 10 ms, so
 * the deadline is checked between waits. One read may take up to 256 bytes, so the result can
 * exceed want.
 */
#include "tests/link/link_test_support.h"

#include <poll.h>

namespace fbg::test {

std::string PtyMaster::Read(size_t want, std::chrono::milliseconds limit) const {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (got.size() < want && std::chrono::steady_clock::now() < until) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace fbg::test
