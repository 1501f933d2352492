#pragma once

// The fake Datastore service (datastore_server.py), one for the whole test program.

#include "nilvo-engine/tests/source/fake_service.hpp"

namespace nilvo::testing {

inline FakeService& datastore_server() {
  static FakeService running("nilvo-datastore/tests/server/datastore_server.py");
  return running;
}

}  // namespace nilvo::testing
