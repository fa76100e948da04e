#include "platform/staged_file.h"

#include <cstdio>
#include <random>
#include <string>

#include "platform/filesystem.h"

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

bool Rename(const fs::path& from, const fs::path& to, bool replace, std::error_code& error) {
  if (replace) return RenameReplacing(from, to, error);
  if (RenameFile(from, to, error)) return true;
  if (IdentityOf(to)) error = std::make_error_code(std::errc::file_exists);
  return false;
}

}  // namespace

std::unique_ptr<StagedFile> StagedFile::Create(const fs::path& folder, std::error_code& error) {
  const fs::path base = folder.empty() ? fs::path(".") : folder;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path temporary = base / FreshName();
    auto file = File::Open(temporary, Access::Write, Share::Read, Disposition::CreateNew, error);
    if (file) return std::unique_ptr<StagedFile>(new StagedFile(std::move(file), temporary));
    if (error != std::errc::file_exists) return nullptr;
  }
  return nullptr;
}

StagedFile::~StagedFile() { Discard(); }

bool StagedFile::Sync(std::error_code& error) {
  if (synced_) return true;
  if (file_->WriteFailed() || !file_->Flush()) {
    error = file_->LastError() ? file_->LastError() : std::make_error_code(std::errc::io_error);
    return false;
  }
  file_->Close();
  synced_ = true;
  return true;
}

bool StagedFile::Commit(const fs::path& finalPath, bool replace, std::error_code& error) {
  error.clear();
  if (!Sync(error)) return false;
  if (!Rename(current_, finalPath, replace, error)) return false;
  current_ = finalPath;
  staged_ = false;
  SyncParentDirectory(finalPath);
  return true;
}

void StagedFile::Discard() {
  if (!staged_) return;
  file_->Close();
  DeleteFile(temporary_);
  staged_ = false;
}

bool IsStagingName(const fs::path& name) {
  const std::string text = name.filename().string();
  return text.size() == kPrefix.size() + kDigits + kSuffix.size() && text.starts_with(kPrefix) &&
         text.ends_with(kSuffix);
}

}  // namespace quillock::platform
