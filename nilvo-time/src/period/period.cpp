#include "nilvo-time/src/period/period.hpp"
