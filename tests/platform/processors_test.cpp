// The processors a process may run on, as the payloads count their threads:
// its affinity, not every processor of the machine.
#include <gtest/gtest.h>

#include <thread>

#include "base/chunk_pool.h"
#include "common/system_only.h"
#include "platform/processors.h"
#ifndef _WIN32
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quillock::platform {
namespace {

TEST(Processors, AProcessHeldToOneProcessorCountsOne_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the affinity is set here with sched_setaffinity");
#ifndef _WIN32
  const pid_t child = ::fork();
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(3);
    FitPayloadThreadsToUsableProcessors();
    ::_exit(UsableProcessors() == 1 && ProcessingThreads() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(Processors, NoMoreThanTheMachineHas) {
  const std::size_t usable = UsableProcessors();
  EXPECT_GE(usable, 1u);
  if (std::thread::hardware_concurrency() > 0) EXPECT_LE(usable, std::thread::hardware_concurrency());
}

}  // namespace
}  // namespace quillock::platform
