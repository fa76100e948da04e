/*
 * Reads keys from the text of identity and recipients files, and produces the text of a new
 * identity file. Both parsers pass their lines through ForEachKeyLine to the key type's Parse, and
 * the first bad line aborts the whole parse, so a caller gets no partial list. IdentityFileText
 * goes the other way, with a time stamp whose zone offset is worked out from the local calendar
 * fields.
 */
#include "age/key_files.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "age/error.h"

namespace quillock::age {
namespace {

std::string_view Trim(std::string_view text) {
  // The carriage return is included so that files with CRLF line ends parse.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Calls take for each line that holds a key; an error it raises gets the
// line's number in front of its reason.
void ForEachKeyLine(std::string_view text, const std::function<void(std::string_view)>& take) {
  std::size_t number = 0;
  // A final line feed adds no extra line, and a last line without one is still taken.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    // Counted before the skip, so the number matches the line in the file, comments and blanks
    // included.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    try {
      take(line);
    } catch (const Error& error) {
      // Keeps the kind of problem, so callers can still tell the cases apart.
      throw Error(error.problem(), "line " + std::to_string(number) + ": " + error.what());
    }
  }
}

std::tm LocalTime(std::time_t time) {
  std::tm local{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order.
  localtime_s(&local, &time);
#else
  localtime_r(&time, &local);
#endif
  return local;
}

// The local zone's offset from UTC at that moment, in minutes east: the
// local calendar time read as if it were UTC, less the moment itself.
long OffsetMinutes(std::chrono::system_clock::time_point time, const std::tm& local) {
  using namespace std::chrono;
  // tm counts years from 1900 and months from 0.
  const sys_days day{year{local.tm_year + 1900} / month(unsigned(local.tm_mon + 1)) / unsigned(local.tm_mday)};
  const sys_seconds asIfUtc = day + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec);
  // Local 10:19:05 at 08:19:05 UTC gives 120. Without the floor, half a second in the moment would
  // leave just under 120 minutes, which the cast cuts to 119.
  return long(duration_cast<minutes>(asIfUtc - floor<seconds>(time)).count());
}

}  // namespace

std::vector<X25519Identity> ParseIdentityFile(std::string_view text) {
  std::vector<X25519Identity> identities;
  ForEachKeyLine(text, [&](std::string_view line) { identities.push_back(X25519Identity::Parse(line)); });
  if (identities.empty()) Refuse("the identity file holds no identity");
  return identities;
}

std::vector<X25519Recipient> ParseRecipientsFile(std::string_view text) {
  std::vector<X25519Recipient> recipients;
  ForEachKeyLine(text, [&](std::string_view line) { recipients.push_back(X25519Recipient::Parse(line)); });
  if (recipients.empty()) Refuse("the recipients file holds no recipient");
  return recipients;
}

std::string IdentityFileText(const X25519Identity& identity, std::chrono::system_clock::time_point created) {
  return "# created: " + LocalTimeRfc3339(created) + "\n# public key: " + identity.Recipient().Encode() + "\n" +
         identity.Encode() + "\n";
}

std::string LocalTimeRfc3339(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  const std::tm local = LocalTime(seconds);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = OffsetMinutes(time, local);
  if (offset == 0) return std::string(text) + "Z";
  char zone[16];
  // The sign is written apart from the absolute value, so -30 becomes "-00:30"; an hour of zero
  // could not carry it.
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60,
                std::labs(offset) % 60);
  return text + std::string(zone);
}

}  // namespace quillock::age
