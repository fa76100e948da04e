#include "cli/terminal_progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/console.h"

namespace quillock::cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

int Percent(std::int64_t part, std::int64_t whole) {
  return whole > 0 ? int(part * 100 / whole) : 0;
}

}  // namespace

TerminalProgress::TerminalProgress(bool show) : show_(show && platform::IsInteractiveErrorOutput()) {}

void TerminalProgress::SetOverallPosition(int position) {
  if (position != overall_) fileShare_ = 0;
  overall_ = position;
  Draw(false);
}

void TerminalProgress::SetFileRange(std::int64_t maximum) {
  fileMax_ = maximum;
  file_ = 0;
}

void TerminalProgress::SetFilePosition(std::int64_t position) {
  file_ = position;
  if (fileMax_ > 0) fileShare_ = std::max(fileShare_, std::min(1.0, double(position) / double(fileMax_)));
  Draw(false);
}

void TerminalProgress::SetCurrentText(const std::string& text) {
  current_ = text;
  Draw(true);
}

void TerminalProgress::Finished() { Clear(); }

void TerminalProgress::AppendLog(const std::string& text, int) {
  Clear();
  std::fprintf(stderr, "%s\n", text.c_str());
}

void TerminalProgress::Clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

// The files passed and the share of the one in hand, so that a job of one
// large file moves too.
int TerminalProgress::OverallPercent() const {
  if (overallMax_ <= 0) return 0;
  const double passed = std::min(double(overall_) + (overall_ < overallMax_ ? fileShare_ : 0), double(overallMax_));
  return int(passed * 100 / overallMax_);
}

// "[k/m]" counts the files passed, so a job stopped in its first file stays
// at "[0/m]".
void TerminalProgress::Draw(bool force) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  std::fprintf(stderr, "\r\033[K[%d/%d] %s  file %3d%%  overall %3d%%", overall_, overallMax_, current_.c_str(),
               Percent(file_, fileMax_), OverallPercent());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace quillock::cli
