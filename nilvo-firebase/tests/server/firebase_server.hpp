#pragma once

// The fake Firebase service (firebase_server.py), one for the whole test program.

#include "nilvo-engine/tests/source/fake_service.hpp"

namespace nilvo::testing {

inline FakeService& firebase_server() {
  static FakeService running("nilvo-firebase/tests/server/firebase_server.py");
  return running;
}

}  // namespace nilvo::testing
