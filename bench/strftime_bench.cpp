// strftime_instant and strptime_instant over many instants with a ten-directive
// format, beside the C library's gmtime_r + strftime and strptime on the same
// instants and texts: the time per instant at two counts shows the cost is linear.
//
//   nilvo-strftime-bench [count]   (default 1000000)

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Both libraries get this same string, so they do the same work. The instant 1000000000 comes out
// as "2001-09-09 01:46:40 Sun Sep 252 7".
constexpr const char* format = "%Y-%m-%d %H:%M:%S %a %b %j %u";

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void run(long count) {
  const nilvo::CalendarWords& en = *nilvo::calendar_words_for_locale("en");
  // Collects something from each call's result and is printed at the end, so the optimiser cannot
  // drop the calls being timed.
  std::size_t checksum = 0;
  auto start = Clock::now();
  for (long k = 0; k < count; ++k) {
    // A step of 7919 seconds, about 2 h 12 min, changes the date and time fields from one pass to
    // the next. A million passes reach about 8.9 billion, past 32 bits.
    std::time_t t = 1'000'000'000 + k * 7919;
    std::tm tm{};
    // The split into calendar fields is timed too, since strftime_instant starts from the bare
    // instant.
    gmtime_r(&t, &tm);
    char buffer[128];
    checksum += std::strftime(buffer, sizeof buffer, format, &tm);
  }
  const double libc = seconds_since(start);

  start = Clock::now();
  for (long k = 0; k < count; ++k)
    checksum += nilvo::strftime_instant(format, nilvo::Instant{1'000'000'000 + k * 7919, 0, {}}, en).size();
  const double write = seconds_since(start);

  // Written once, off the clock: "2024-05-12 08:00:00 Sun May 133 7". Both reading loops parse
  // this one text on every pass.
  const std::string text = nilvo::strftime_instant(format, nilvo::Instant{1'715'500'800, 0, {}}, en);
  start = Clock::now();
  for (long k = 0; k < count; ++k) {
    // Cleared on each pass because strptime sets only the fields its format names.
    std::tm tm{};
    checksum += strptime(text.c_str(), format, &tm) != nullptr;
  }
  const double libc_read = seconds_since(start);

  start = Clock::now();
  for (long k = 0; k < count; ++k) checksum += nilvo::strptime_instant(text, format, en).has_value();
  const double read = seconds_since(start);

  std::printf("%9ld instants: libc strftime %.1f ns, strftime_instant %.1f ns (%.2fx), libc strptime %.1f ns,"
              " strptime_instant %.1f ns (%.2fx)  [%zu]\n",
              count, libc * 1e9 / count, write * 1e9 / count, write / libc, libc_read * 1e9 / count,
              read * 1e9 / count, read / libc_read, checksum);
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  // Half the count runs first; close nanosecond figures on the two printed lines mean linear cost.
  run(count / 2);
  run(count);
  return 0;
}
