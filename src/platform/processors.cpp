#include "platform/processors.h"

#include "base/chunk_pool.h"

namespace quillock::platform {

void FitPayloadThreadsToUsableProcessors() { SetProcessorCount(&UsableProcessors); }

}  // namespace quillock::platform
