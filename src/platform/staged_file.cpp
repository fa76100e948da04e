#include "platform/staged_file.h"

#include <cstdio>
#include <random>
#include <string>

namespace quillock::platform {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = ".quillock-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kDigits = 16;

std::string FreshName() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char digits[kDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(generator()));
  return std::string(kPrefix) + digits + std::string(kSuffix);
}

}  // namespace

std::unique_ptr<StagedFile> StagedFile::Create(const Folder& folder, std::error_code& error) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path name = FreshName();
    // Shared with everything, so that the name can change while the file is
    // open; the lock taken next is what keeps others out.
    auto file = folder.OpenFile(name, Access::Write, Share::All, Disposition::CreateNew, error);
    if (!file) {
      if (error == std::errc::file_exists) continue;
      return nullptr;
    }
    if (!file->LockExclusively()) {
      error = std::make_error_code(std::errc::device_or_resource_busy);
      std::error_code ignored;
      folder.RemoveFile(name, ignored);
      return nullptr;
    }
    return std::unique_ptr<StagedFile>(new StagedFile(folder, std::move(file), name));
  }
  return nullptr;
}

std::unique_ptr<StagedFile> StagedFile::Create(const fs::path& folder, std::error_code& error) {
  auto own = Folder::Open(folder, LastStep::Follow, error);
  if (!own) return nullptr;
  auto staged = Create(*own, error);
  if (staged) staged->ownFolder_ = std::move(own);
  return staged;
}

StagedFile::~StagedFile() { Discard(); }

bool StagedFile::Sync(std::error_code& error) {
  if (synced_) return true;
  if (file_->WriteFailed() || !file_->Flush()) {
    error = file_->LastError() ? file_->LastError() : std::make_error_code(std::errc::io_error);
    return false;
  }
  synced_ = true;
  return true;
}

// On the disk, with its final permissions: what a name may be given to.
bool StagedFile::Finish(std::error_code& error) {
  if (finished_) return true;
  if (!Sync(error)) return false;
  if (finalPermissions_ && !file_->SetPermissions(*finalPermissions_)) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  finished_ = true;
  return true;
}

// The file has its name: it is no longer staged, and its lock and handle go.
void StagedFile::Named(const fs::path& name) {
  current_ = name;
  staged_ = false;
  folder_.Sync();
  file_->Close();
}

bool StagedFile::Commit(const fs::path& name, bool replace, std::error_code& error) {
  error.clear();
  if (!Finish(error)) return false;
  if (!folder_.Rename(current_, name, replace, error)) return false;
  Named(name);
  return true;
}

StagedFile::Replacement StagedFile::ReplaceChecked(const fs::path& name, const FileIdentity& expected,
                                                   std::error_code& error) {
  error.clear();
  if (!Finish(error)) return Replacement::Failed;
  const Replacement exchanged = Exchanged(name, expected, error);
  if (exchanged != Replacement::Failed || error != std::errc::operation_not_supported) return exchanged;
  error.clear();
  return CheckedThenRenamed(name, expected, error);
}

// The two names swap; what now has this file's former name is looked at.
StagedFile::Replacement StagedFile::Exchanged(const fs::path& name, const FileIdentity& expected,
                                              std::error_code& error) {
  if (!folder_.Exchange(current_, name, error)) {
    std::error_code ignored;
    if (error == std::errc::no_such_file_or_directory && folder_.KindOf(name, ignored) == EntryKind::Missing)
      return Replacement::Missing;
    return Replacement::Failed;
  }
  const auto displaced = folder_.IdentityOf(current_);
  if (displaced && displaced->Unchanged(expected) && folder_.RemoveFile(current_, error)) {
    Named(name);
    return Replacement::Done;
  }
  // Not the file that was expected, or it cannot be removed: both names get
  // back what they had.
  std::error_code putBack;
  if (!folder_.Exchange(current_, name, putBack)) {
    error = putBack;
    return Replacement::Failed;
  }
  return error ? Replacement::Failed : Replacement::NotExpected;
}

// As close together as the system allows: the check, then the rename.
StagedFile::Replacement StagedFile::CheckedThenRenamed(const fs::path& name, const FileIdentity& expected,
                                                       std::error_code& error) {
  const auto now = folder_.IdentityOf(name);
  if (!now) return Replacement::Missing;
  if (!now->Unchanged(expected)) return Replacement::NotExpected;
  if (!folder_.Rename(current_, name, true, error)) return Replacement::Failed;
  Named(name);
  return Replacement::Done;
}

void StagedFile::Discard() {
  if (!staged_) return;
  std::error_code ignored;
  folder_.RemoveFile(current_, ignored);
  file_->Close();
  staged_ = false;
}

bool IsStagingName(const fs::path& name) {
  const std::string text = name.filename().string();
  return text.size() == kPrefix.size() + kDigits + kSuffix.size() && text.starts_with(kPrefix) &&
         text.ends_with(kSuffix);
}

StaleStaging RemoveIfStale(const Folder& folder, const fs::path& name, std::error_code& error) {
  // The open that shares nothing is refused while a job holds the file.
  auto file = folder.OpenFile(name, Access::Read, Share::None, Disposition::OpenExisting, error);
  if (!file) return error == std::errc::device_or_resource_busy ? StaleStaging::Held : StaleStaging::Failed;
  return folder.RemoveFile(name, error) ? StaleStaging::Removed : StaleStaging::Failed;
}

bool HeldByAJob(const Folder& folder, const fs::path& name) {
  std::error_code error;
  return !folder.OpenFile(name, Access::Read, Share::None, Disposition::OpenExisting, error) &&
         error == std::errc::device_or_resource_busy;
}

}  // namespace quillock::platform
