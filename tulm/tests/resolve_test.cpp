/*
 * Checks how library and type names lead to registry files, using real files in a temporary
 * folder. A case built on the fixture writes its libraries first, makes a Resolver whose
 * registries point at them, and then looks at the results together with two records kept in that
 * Resolver: the log of files read and the set of unresolved name and kind pairs. Both records grow
 * across the calls of one test, so an expected count depends on the calls above it. Cases without
 * the fixture write nothing to disk.
 */
#include "tulm/src/resolve/resolve.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace nilvo {
namespace {

namespace fs = std::filesystem;

const TulmError schema_resolution = TulmError::app({ErrorCode::SchemaResolution, 0, {}});

// A project folder with registry directories, removed afterwards.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart, and the test's name
    // separates the cases within one process.
    root_ = fs::temp_directory_path() / ("tulm-resolve-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& relative, std::string_view text) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, flushed and closed at the end of this statement, so a lookup on
    // the next line sees the whole text. It can't create folders itself, hence the step before.
    std::ofstream(path, std::ios::binary) << text;
  }
  Resolver configured(std::map<std::string, std::string, std::less<>> registries) {
    return Resolver(TulmConfig{root_.string(), std::nullopt, std::move(registries)});
  }

  fs::path root_;
};

TEST(LibraryNames, Rule) {
  for (const char* good : {"acme", "acme/units", "acme/2024/x", "a-b_c/d9", "std/time"})
    EXPECT_TRUE(is_library_name(good)) << good;
  for (const char* bad : {"", "2acme", "acme//x", "acme/", "/acme", "acme/../x", "acme/./x", "..", "acme\\x",
                          "ac me", "acme/-x"})
    EXPECT_FALSE(is_library_name(bad)) << bad;
  // The explicit length keeps the NUL inside the view: four letters, the NUL and x make six.
  // Without it the view would end after four characters and be the good name acme.
  EXPECT_FALSE(is_library_name(std::string_view("acme\0x", 6)));
}

TEST(Resolve, StandardNamesNeedNoFiles) {
  Resolver resolver;
  EXPECT_TRUE(import_type_library(resolver, "std/time", {}));
  EXPECT_EQ(library_defines_type(resolver, "std/time", "datetime", {}), true);
  EXPECT_TRUE(resolver.log.empty());
  EXPECT_TRUE(resolver.type_libraries.empty());
  EXPECT_EQ(resolve_named_type("port", {"std/core", "std/net"}, resolver, {}), "std/net/port");
}

TEST(Resolve, NothingDeclaredOrConfiguredFails) {
  Resolver resolver;
  // The kind is part of the key: one name asked for under these three kinds and under zulm makes
  // the four entries counted below.
  for (const char* kind : {"sulm", "fulm", "wulm"}) EXPECT_EQ(resolve_library_source(resolver, "acme/x", {}, kind).error(), schema_resolution);
  EXPECT_EQ(resolve_library_source(resolver, "acme/x", {}, "zulm").error(), schema_resolution);
  EXPECT_EQ(resolver.unresolved.size(), 4U);
  EXPECT_TRUE(resolver.unresolved.contains({"acme/x", "fulm"}));
  EXPECT_EQ(resolve_named_type("int", {}, resolver, {}), "int");
  EXPECT_EQ(resolve_named_type("speed", {}, resolver, {}).error(), schema_resolution);
}

TEST_F(Registry, DefaultEntryServesEveryPrefix) {
  // The line m 201.168 belongs to the name that follows it, furlong. The next line makes fur an
  // alias, which is exported too but appears in the alias map with furlong as its target.
  write("reg/acme/units.fulm", ".!fulm acme/units\nm 201.168\n&furlong=\n&fur=furlong\n");
  Resolver resolver = configured({{"default", "reg"}});
  const auto names = import_unit_library(resolver, "acme/units", {});
  ASSERT_TRUE(names) << names.error().display();
  EXPECT_EQ(*names, (std::set<std::string, std::less<>>{"fur", "furlong"}));
  ASSERT_EQ(resolver.log.size(), 1U);
  EXPECT_EQ(resolver.log[0].origin, BaseOrigin::Configured);
  EXPECT_EQ(fs::path(resolver.log[0].path), root_ / "reg/acme/units.fulm");
  EXPECT_EQ(unit_library_table(resolver, "acme/units", {})->at("furlong").factor, "201.168");
  EXPECT_EQ(unit_alias_map(resolver, "acme/units", {}), (UnitAliasMap{{"fur", "furlong"}}));
  EXPECT_EQ(resolver.log.size(), 1U) << "read once per resolver";
}

TEST_F(Registry, DeclaredEntryWinsOverConfiguration) {
  write("mine/acme/t.sulm", ".!sulm acme/t\n/^[a-z]+$/\n&word=\n");
  write("theirs/acme/t.sulm", ".!sulm acme/t\n&other=\n");
  Resolver resolver = configured({{"acme", "theirs"}, {"default", "theirs"}});
  // The entry is chosen by its prefix, not its position: zeta comes first and is passed over. The
  // two acme/t files define different types, so finding word proves which one was read.
  const RegistryEntries declared = {{"zeta", "nowhere"}, {"acme", (root_ / "mine").string()}};
  EXPECT_EQ(library_defines_type(resolver, "acme/t", "word", declared), true);
  EXPECT_EQ(resolver.log.at(0).origin, BaseOrigin::Declared);
  EXPECT_EQ(resolve_named_type("word", {"std/core", "acme/t"}, resolver, declared), "acme/t/word");
  EXPECT_EQ(type_definition(resolver, "acme/t", "nope", declared).error(), schema_resolution);
}

TEST_F(Registry, RefusalsLeaveTheCachesAlone) {
  write("reg/acme/t.sulm", ".!sulm acme/other\n&x=\n");
  write("reg/acme/bad.sulm", ".!sulm acme/bad\n&x=\n&x=\n");
  Resolver resolver = configured({{"default", "reg"}, {"web", "https://example.com/types"}});
  // A header naming another library: found and logged, but not cached, and read again next time.
  EXPECT_EQ(import_type_library(resolver, "acme/t", {}).error(), schema_resolution);
  EXPECT_EQ(import_type_library(resolver, "acme/t", {}).error(), schema_resolution);
  EXPECT_EQ(resolver.log.size(), 2U);
  // This set is for names that led to no readable file. Here the file was read and then refused,
  // so it shows in the log instead.
  EXPECT_FALSE(resolver.unresolved.contains({"acme/t", "sulm"}));
  // Loader errors come through unchanged.
  EXPECT_EQ(import_type_library(resolver, "acme/bad", {}).error().display(),
            "duplicate type definition in .sulm: &x");
  // Remote bases are refused; nothing is downloaded.
  EXPECT_EQ(import_type_library(resolver, "web/t", {}).error(), schema_resolution);
  // The declared remote base is not passed over in favour of the configured default, although
  // reg/acme/t.sulm exists. A fallback would read that file and raise the log count at the end
  // above three, which is two reads of acme/t and one of acme/bad.
  EXPECT_EQ(import_type_library(resolver, "acme/t", {{"acme", "http://example.com"}}).error(), schema_resolution);
  // Names that would climb out of the registry never reach the file system.
  write("outside.sulm", ".!sulm outside\n&x=\n");
  EXPECT_EQ(import_type_library(resolver, "acme/../outside", {}).error(), schema_resolution);
  EXPECT_EQ(import_type_library(resolver, "missing/x", {}).error(), schema_resolution);
  EXPECT_TRUE(resolver.type_libraries.empty());
  EXPECT_TRUE(resolver.unresolved.contains({"acme/../outside", "sulm"}));
  EXPECT_TRUE(resolver.unresolved.contains({"web/t", "sulm"}));
  EXPECT_EQ(resolver.log.size(), 3U);
}

// What a module path leads to is read only when it is a regular file: a named
// pipe (which no writer holds) and a directory fail as a missing file does,
// without waiting.
TEST_F(Registry, OnlyARegularFileIsRead) {
  fs::create_directories(root_ / "reg/acme");
  // A plain open of a pipe for reading blocks until a writer opens it, so a mistake here shows as
  // a hang rather than a failed check.
  ASSERT_EQ(::mkfifo((root_ / "reg/acme/pipe.sulm").c_str(), 0600), 0);
  fs::create_directories(root_ / "reg/acme/folder.sulm");
  write("reg/acme/t.sulm", ".!sulm acme/t\n&x=\n");
  Resolver resolver = configured({{"default", "reg"}});
  for (const char* name : {"acme/pipe", "acme/folder"}) {
    EXPECT_EQ(resolve_library_source(resolver, name, {}, "sulm").error(), schema_resolution) << name;
    EXPECT_TRUE(resolver.unresolved.contains({name, "sulm"})) << name;
  }
  EXPECT_TRUE(resolver.log.empty());
  EXPECT_EQ(resolve_library_source(resolver, "acme/t", {}, "sulm").value(), ".!sulm acme/t\n&x=\n");
}

// The file is asked what it is where it was opened: a named pipe swapped in for
// the library between a look at the name and its open never makes the read wait.
TEST_F(Registry, APipeSwappedInForTheLibraryIsNeverWaitedOn) {
  const std::string text = ".!sulm acme/t\n&x=\n";
  write("reg/acme/t.sulm", text);
  const fs::path library = root_ / "reg/acme/t.sulm";
  const fs::path other = root_ / "reg/acme/other";
  ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
  std::atomic<bool> stop = false;
  // RENAME_EXCHANGE swaps the two names in one step, so the library's path exists throughout, as
  // either the file or the pipe. A plain rename would replace the target and leave nothing to swap
  // back.
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, library.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  });
  auto reads = std::async(std::launch::async, [&] {
    Resolver resolver = configured({{"default", "reg"}});
    int unexpected = 0;
    for (int i = 0; i < 2000; ++i) {
      auto got = resolve_library_source(resolver, "acme/t", {}, "sulm");
      // Two outcomes are right: the complete text, or the lookup error when the pipe was there. A
      // partial text or another error is counted.
      if (got ? *got != text : got.error() != schema_resolution) ++unexpected;
    }
    return unexpected;
  });
  const bool finished = reads.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  // The swapping must end before the release step, so that the two names stay put while both are
  // opened. The pipe may be under either name. O_NONBLOCK makes a write open fail at once when no
  // reader is waiting, and the regular file is opened without being truncated.
  stop = true;
  swapper.join();
  // A read stuck opening the pipe is let go by a writer's open, so the test ends either way.
  if (!finished)
    for (const fs::path& path : {library, other})
      if (const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  EXPECT_TRUE(finished) << "a read waited on the named pipe";
  // Calling get waits for the loop to finish, so it has to come after a stuck read has been
  // released.
  EXPECT_EQ(reads.get(), 0);
}

TEST_F(Registry, AmbiguousAndCoreNames) {
  write("reg/acme/a.sulm", ".!sulm acme/a\n&speed=\n&text=\n");
  write("reg/acme/b.sulm", ".!sulm acme/b\n&speed=\n");
  Resolver resolver = configured({{"default", "reg"}});
  EXPECT_EQ(resolve_named_type("speed", {"acme/a", "std/core", "acme/b"}, resolver, {}).error(),
            TulmError::other("ambiguous named type &speed: defined in acme/a and acme/b"));
  // The library acme/a defines text as well, but the core name wins and stays unqualified.
  EXPECT_EQ(resolve_named_type("text", {"acme/a"}, resolver, {}), "text");
  // A listed library that can't be found fails the whole lookup, even though acme/a does define
  // speed.
  EXPECT_EQ(resolve_named_type("speed", {"missing/lib", "acme/a"}, resolver, {}).error(), schema_resolution);
}

TEST(UnitAliases, Chains) {
  const auto table = [](std::vector<std::pair<std::string, std::optional<std::string>>> entries) {
    UnitTable units;
    for (auto& [name, alias] : entries) units[name] = UnitDefinition{"m", "1", std::nullopt, alias};
    return units;
  };
  EXPECT_EQ(unit_alias_map(table({{"a", "b"}, {"b", "c"}, {"c", std::nullopt}})),
            (UnitAliasMap{{"a", "c"}, {"b", "c"}}));
  // u0 -> u1 -> ... -> u12: twelve links stop at the ninth target.
  std::vector<std::pair<std::string, std::optional<std::string>>> chain;
  for (int i = 0; i < 12; ++i) chain.emplace_back("u" + std::to_string(i), "u" + std::to_string(i + 1));
  chain.emplace_back("u12", std::nullopt);
  EXPECT_EQ(unit_alias_map(table(chain)).at("u0"), "u9");
  // From u5 there are seven links, u6 to u12, so the chain reaches its real end before the limit
  // of nine.
  EXPECT_EQ(unit_alias_map(table(chain)).at("u5"), "u12");
  // a -> b -> a: the ninth target is b.
  EXPECT_EQ(unit_alias_map(table({{"a", "b"}, {"b", "a"}})), (UnitAliasMap{{"a", "b"}, {"b", "a"}}));
  // A target that is not in the table ends the chain and is kept as the result.
  EXPECT_EQ(unit_alias_map(table({{"a", "gone"}})), (UnitAliasMap{{"a", "gone"}}));
}

}  // namespace
}  // namespace nilvo
