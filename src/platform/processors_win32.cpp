#include <bitset>

#include "platform/processors.h"
#include "win32/win32_support.h"

namespace quillock::platform {

std::size_t UsableProcessors() {
  // The processors of the process's group it may run on.
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 0;
  return std::bitset<sizeof(DWORD_PTR) * 8>(process).count();
}

}  // namespace quillock::platform
