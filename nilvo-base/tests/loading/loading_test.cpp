// The tables bound by name, as the Python module binds them: this file is
// compiled as the module's calling files are, so each group is looked for as
// a helper library in `helpers` beside the object the loader is linked into
// (where the packages are shared, the test tree links helpers/libnilvo-base.so
// to the package itself).
#define NILVO_LAZY_LIBRARIES
#include "nilvo-base/src/loading/loading.hpp"

#include "nilvo-base/src/encoding/encoding.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

extern "C" int nilvo_test_function_nowhere(int);

namespace nilvo {
namespace {

#define STRING_FUNCTIONS(X) X(strlen) X(strcmp)
NILVO_LIBRARY_TABLE(StringFunctions, STRING_FUNCTIONS)

#define ABSENT_FUNCTIONS(X) X(strlen) X(nilvo_test_function_nowhere)
NILVO_LIBRARY_TABLE(AbsentFunctions, ABSENT_FUNCTIONS)

#define UNLOADABLE_FUNCTIONS(X) X(strlen)
NILVO_LIBRARY_TABLE(UnloadableFunctions, UNLOADABLE_FUNCTIONS)

#ifdef NILVO_TEST_OWN_HELPER
// The group whose helper is the loader's own library: the packages are
// shared libraries named libnilvo-<package>.so here.
std::string own_group() {
  Dl_info info{};
  // Any function of the package tells where the loader is.
  if (dladdr(reinterpret_cast<void*>(&utf8_valid_up_to), &info) == 0) return {};
  std::string name = info.dli_fname;
  name = name.substr(name.rfind('/') + 1);
  const std::string prefix = "libnilvo-";
  if (!name.starts_with(prefix) || !name.ends_with(".so")) return {};
  return name.substr(prefix.size(), name.size() - prefix.size() - 3);
}

TEST(LibraryTable, BindsEveryFunctionByNameThroughTheHelper) {
  const std::string group = own_group();
  ASSERT_FALSE(group.empty()) << "the loader is not in a libnilvo-<package>.so";
  std::string error;
  const StringFunctions* functions = library_table<StringFunctions>(group, "string", error);
  ASSERT_NE(functions, nullptr) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(functions->strlen("four"), 4u);
  EXPECT_LT(functions->strcmp("a", "b"), 0);
  // Bound once: the same table again.
  EXPECT_EQ(library_table<StringFunctions>(group, "string", error), functions);
}

TEST(LibraryTable, NamesTheFunctionTheHelperLacks) {
  const std::string group = own_group();
  ASSERT_FALSE(group.empty()) << "the loader is not in a libnilvo-<package>.so";
  std::string error;
  EXPECT_EQ(library_table<AbsentFunctions>(group, "test", error), nullptr);
  EXPECT_EQ(error, "the test libraries could not be loaded: they lack nilvo_test_function_nowhere");
}
#endif

TEST(LibraryTable, AMissingHelperIsAnErrorEveryTime) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string error;
    EXPECT_EQ(library_table<UnloadableFunctions>("no-such-group", "Missing", error), nullptr);
    EXPECT_TRUE(error.starts_with("the Missing libraries could not be loaded: ")) << error;
    EXPECT_NE(error.find("helpers/libnilvo-no-such-group.so"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace nilvo
