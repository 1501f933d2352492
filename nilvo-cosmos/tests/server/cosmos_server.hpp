#pragma once

// The fake Cosmos DB service (cosmos_server.py), one for the whole test program.

#include "nilvo-engine/tests/source/fake_service.hpp"

namespace nilvo::testing {

inline FakeService& cosmos_server() {
  static FakeService running("nilvo-cosmos/tests/server/cosmos_server.py");
  return running;
}

// The key the fake recomputes every signature with, as AZURE_COSMOS_KEY holds it.
inline constexpr const char* cosmos_fixture_key = "Zml4dHVyZS1rZXktb2YtdGhlLWFjY291bnQ=";

}  // namespace nilvo::testing
