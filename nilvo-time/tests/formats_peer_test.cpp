// The locale-independent directives against two peers on the same instants:
// GNU date under a fixed-offset zone and Python's strftime under the C locale.

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Leap days, year ends, ISO week 53 years, negative and half-hour offsets.
const char* const instants[] = {
    "2024-02-29T12:00:00Z",      "2023-12-31T23:59:59Z",      "2024-12-31T00:00:00Z",
    "2021-01-03T10:00:00Z",      "2020-12-31T08:30:15Z",      "2015-12-31T23:00:00Z",
    "2016-01-01T01:02:03Z",      "2000-02-29T00:00:00Z",      "1999-12-31T23:59:59Z",
    "1970-01-01T00:00:00Z",      "1969-12-31T23:59:59Z",      "1900-03-01T05:06:07Z",
    "2026-12-28T12:00:00Z",      "2009-12-31T12:00:00Z",      "2010-01-03T12:00:00Z",
    "2024-05-12T10:00:00+02:00", "2024-01-01T00:30:00+05:30", "2023-01-01T02:00:00-05:00",
    "2008-12-29T23:15:00-03:30", "2099-12-31T23:59:59+14:00", "2038-01-19T03:14:08-12:00",
};

// %s and %z are kept apart because the Python peer formats a datetime without a zone, for which %z
// is empty. Only GNU date is asked for those two.
constexpr const char* peer_format = "%Y %m %d %H %M %S %j %u %w %V %G %g %y %C %e|%D %F %T";
constexpr const char* date_only_format = "%s %z";

// Gives the command's standard output without trailing newlines, or nullopt when the pipe can't
// open or the status is non-zero. A silent success is an engaged empty string, which is why
// "python3 -c 'pass'" can serve as a probe.
std::optional<std::string> run(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A POSIX zone of the fixed offset: "<+0530>-05:30" is five and a half hours east.
std::string posix_zone(std::int16_t offset) {
  // Taken as an int before dividing, so neither field gets a sign of its own: -210 gives 210, then
  // 03 and 30.
  const int magnitude = offset < 0 ? -offset : offset;
  char zone[40];
  // POSIX counts the offset westward, so the sign after the name is the reverse of the one inside
  // it: -210 gives "<-0330>+03:30". The angle brackets allow digits and a sign in a zone name.
  std::snprintf(zone, sizeof zone, "<%c%02d%02d>%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60,
                offset < 0 ? '+' : '-', magnitude / 60, magnitude % 60);
  return zone;
}

TEST(StrftimePeers, GnuDateAgrees) {
  ASSERT_TRUE(run("date -u -d @0 +%s")) << "GNU date (coreutils) is the peer of this test";
  const CalendarWords& en = *calendar_words_for_locale("en");
  for (const char* text : instants) {
    const Instant instant = parse_instant(text).value();
    const std::string format = std::string(peer_format) + " " + date_only_format;
    // The count is UTC and TZ restores the wall clock: "2024-01-01T00:30:00+05:30" is still 2023
    // in UTC, so without the zone even %Y would differ.
    const std::string command = "TZ='" + posix_zone(instant.offset.value_or(0)) + "' LC_ALL=C date -d @" +
                                std::to_string(instant.seconds) + " '+" + format + "'";
    const std::optional<std::string> peer = run(command);
    ASSERT_TRUE(peer) << command;
    EXPECT_EQ(strftime_instant(format, instant, en), *peer) << text;
  }
}

TEST(StrftimePeers, PythonAgrees) {
  ASSERT_TRUE(run("python3 -c 'pass'")) << "python3 is the peer of this test";
  const CalendarWords& en = *calendar_words_for_locale("en");
  std::string script =
      "import datetime as d, locale\nlocale.setlocale(locale.LC_ALL, 'C')\nfor s, o in [";
  std::vector<std::string> ours;
  for (const char* text : instants) {
    const Instant instant = parse_instant(text).value();
    script += "(" + std::to_string(instant.seconds) + "," + std::to_string(instant.offset.value_or(0)) + "),";
    ours.push_back(strftime_instant(peer_format, instant, en));
  }
  // Adding o * 60 moves the UTC count to the wall clock before formatting. Starting from 1970 with
  // a timedelta also covers counts below zero. The space after the newline indents the loop body.
  script += std::string("]:\n print((d.datetime(1970, 1, 1) + d.timedelta(seconds=s + o * 60)).strftime('") +
            peer_format + "'))\n";
  // The quoted 'PEER' keeps the shell from expanding anything in the script.
  const std::optional<std::string> peer = run("python3 - <<'PEER'\n" + script + "PEER\n");
  ASSERT_TRUE(peer);
  std::string expected;
  // Newlines go only between lines, since run strips those at the end.
  for (const std::string& line : ours) expected += (expected.empty() ? "" : "\n") + line;
  EXPECT_EQ(expected, *peer);
}

}  // namespace
}  // namespace nilvo
