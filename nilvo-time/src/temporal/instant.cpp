#include "nilvo-time/src/temporal/instant.hpp"
