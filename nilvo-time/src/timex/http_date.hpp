#pragma once

// The HTTP date of RFC 1123 in UTC ("Tue, 29 Feb 2000 00:00:00 GMT") that
// signed requests carry, from whole seconds since 1970 by the proleptic
// Gregorian calendar.

#include <cstdint>
#include <string>

namespace nilvo {

// A clock before 1970 is read as 1970.
std::string rfc1123_date(std::int64_t seconds);

}  // namespace nilvo
