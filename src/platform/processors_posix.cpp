#include <sched.h>

#include "platform/processors.h"

namespace quillock::platform {

std::size_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return std::size_t(CPU_COUNT(&set));
}

}  // namespace quillock::platform
