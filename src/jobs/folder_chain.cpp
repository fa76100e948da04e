#include "jobs/folder_chain.h"

#include <algorithm>

#include "jobs/job_steps.h"

namespace quillock {
namespace {

using platform::EntryKind;
using platform::Folder;

// Why a folder of the chain could not be opened, in the log's words.
std::string WhyNotOpened(const SelectionFolder& folder, const Folder* parent, const std::error_code& error) {
  const std::string shown = "its folder " + Shown(folder.path);
  std::error_code ignored;
  const EntryKind now = parent ? parent->KindOf(folder.name, ignored) : platform::KindOf(folder.path, ignored);
  switch (now) {
    case EntryKind::Link: return shown + " was replaced by a symbolic link during the job";
    case EntryKind::Missing: return shown + " is no longer there";
    case EntryKind::File:
    case EntryKind::Other: return shown + " was replaced during the job";
    case EntryKind::Folder:
    case EntryKind::Unusable: break;
  }
  return shown + " cannot be opened: " + ReasonOf(error);
}

}  // namespace

const Folder& FolderChain::Enter(std::size_t folder) {
  std::vector<std::size_t> chain;  // the root first
  for (std::size_t at = folder;;) {
    chain.push_back(at);
    const auto parent = selection_.folders[at].parent;
    if (!parent) break;
    at = *parent;
  }
  std::reverse(chain.begin(), chain.end());
  std::size_t shared = 0;
  while (shared < open_.size() && shared < chain.size() && open_[shared].index == chain[shared]) ++shared;
  open_.resize(shared);
  for (std::size_t k = shared; k < chain.size(); ++k)
    open_.push_back({chain[k], OpenOne(chain[k], k == 0 ? nullptr : open_[k - 1].folder.get())});
  return *open_.back().folder;
}

std::unique_ptr<Folder> FolderChain::OpenOne(std::size_t index, const Folder* parent) const {
  const SelectionFolder& wanted = selection_.folders[index];
  std::error_code error;
  // A root is opened by the path the user gave; a selected folder itself
  // must not be a link, the folder of a selected file may be reached
  // through one of the user's own.
  auto folder = parent ? parent->OpenFolder(wanted.name, error)
                       : Folder::Open(wanted.name, wanted.walked ? platform::LastStep::NoFollow
                                                                 : platform::LastStep::Follow,
                                      error);
  if (!folder) throw FileNotDone(WhyNotOpened(wanted, parent, error));
  const auto identity = folder->Identity();
  if (wanted.identity && !(identity && identity->SameFile(*wanted.identity)))
    throw FileNotDone("its folder " + Shown(wanted.path) + " was replaced during the job");
  return folder;
}

}  // namespace quillock
