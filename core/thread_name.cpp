#include "core/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace fbg {

void NameThisThread(const char* name) {
  // pthread_setname_np refuses (ERANGE) a name of more than 15 characters
  // instead of cutting it.
  char cut[16] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  (void)pthread_setname_np(pthread_self(), cut);
}

}  // namespace fbg
