#pragma once
// The folders from a selected root down to the folder of the file in hand,
// held open while a job works in them. The next file reuses the part of the
// chain it shares, and every folder opened anew is checked to be the one the
// walk saw, so a job never keeps a descriptor per folder of a large tree and
// never follows a folder swapped meanwhile.

#include <cstddef>
#include <memory>
#include <vector>

#include "jobs/selection.h"
#include "platform/folder.h"

namespace quillock {

class FolderChain {
 public:
  explicit FolderChain(const Selection& selection) : selection_(selection) {}

  // The selection's folder, open. Raises FileNotDone, naming the folder,
  // when one on the way is gone, is a link now, or is another folder.
  const platform::Folder& Enter(std::size_t folder);
  // Closes every folder held.
  void Leave() { open_.clear(); }

 private:
  std::unique_ptr<platform::Folder> OpenOne(std::size_t index, const platform::Folder* parent) const;

  struct Held {
    std::size_t index;
    std::unique_ptr<platform::Folder> folder;
  };
  const Selection& selection_;
  std::vector<Held> open_;
};

}  // namespace quillock
