#pragma once

// The fake Firestore service (firestore_server.py), one for the whole test program.

#include "nilvo-engine/tests/source/fake_service.hpp"

namespace nilvo::testing {

inline FakeService& firestore_server() {
  static FakeService running("nilvo-firestore/tests/server/firestore_server.py");
  return running;
}

}  // namespace nilvo::testing
