// The helper library libnilvo-zones.so: the zone offsets over libicui18n, for
// the Python module, which loads it with the first Memgraph source
// (src/values/values.cpp). Everything here is hidden but the function.

#include "nilvo-memgraph/src/values/zone.cpp"
