#include "cli/terminal_progress.h"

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
  overall_ = position;
  Draw(false);
}

void TerminalProgress::SetFilePosition(std::int64_t position) {
  file_ = position;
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

void TerminalProgress::Draw(bool force) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  std::fprintf(stderr, "\r\033[K[%d/%d] %s  file %3d%%  overall %3d%%", overall_, overallMax_,
               current_.c_str(), Percent(file_, fileMax_), Percent(overall_, overallMax_));
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace quillock::cli
