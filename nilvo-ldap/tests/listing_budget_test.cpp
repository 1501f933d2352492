// The listing bound stands for memory: a listing that never ends (server/ldap_script.py)
// is refused once what its entries hold, as they are made, passes the bound.

#include "nilvo-base/tests/support/heap_peak.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-ldap/src/adapter/adapter.hpp"
#include "nilvo-ldap/src/client/client.hpp"
#include "nilvo-ldap/tests/server/slapd_server.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nilvo {
namespace {

TEST(LdapListingBudget, EndlessEntriesAreRefusedNearTheBound) {
  testing::LoopbackChild& server = testing::ldap_script();
  ASSERT_GT(server.port(), 0);
  ASSERT_TRUE(server.write_line("endless"));
  ASSERT_EQ(server.read_line(), "ok\n");
  constexpr std::uint64_t bound = std::uint64_t{8} << 20;
  // A deadline a slow machine meets many times over.
  set_ldap_bounds_for_tests(60, bound);
  (void)take_source_error();
  auto opened = LdapAdapter::open("ldap://127.0.0.1:" + std::to_string(server.port()) + "/dc=x");
  ASSERT_TRUE(opened) << opened.error().message();
  testing::HeapPeak heap;
  EXPECT_TRUE((*opened)->children(0).empty());
  EXPECT_EQ(take_source_error(), "ldap: listing under dc=x: more than " + std::to_string(bound) + " bytes");
  // What was held never passed the bound: the charge counts each part's room as it is made.
  if (heap.counting()) EXPECT_LE(heap.peak(), bound);
  set_ldap_bounds_for_tests();
}

}  // namespace
}  // namespace nilvo
