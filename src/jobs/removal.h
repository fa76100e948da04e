#pragma once
// The Shred and Delete commands' engine over a selection: every file through
// the folder the walk found it in, then each walked folder the job emptied,
// deepest first. Never a recursive delete: a folder goes only once it is
// empty, and one that still holds something is named with what it holds.

#include "jobs/job.h"
#include "jobs/selection.h"

namespace quillock {

struct RemovalRequest {
  Selection Items;
  // A file with other names (hard links) shares its bytes with them: a
  // shred would overwrite them under every name. Such a file is skipped.
  bool SkipMultiplyLinked = false;
};

// Each file: the in-use test, the three passes, a random name, the delete.
// A file another process has open is in use and left as it was; Cancel
// stops the wipe after its chunk, and that file is named as partly
// overwritten, not deleted.
void ShredFiles(const RemovalRequest& request, JobProgress& progress, JobReport& report);

// Each entry is removed (a link goes, never what it points to).
void DeleteFiles(const RemovalRequest& request, JobProgress& progress, JobReport& report);

}  // namespace quillock
