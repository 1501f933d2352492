/*
 * Checks how a "web:" target opens, from a directory of pages or from a database file, by running
 * real opens on files made in a temporary directory. The fixture makes that directory the working
 * directory, so each target and each path in an expected message is relative to it. Successful
 * opens are walked through the adapter from the root to the sites and compared by locator, while
 * failing ones are compared by their whole message text.
 */
#include "nilvo-open/src/web/web.hpp"

#include "nilvo-open/tests/open_failure.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace nilvo {
namespace {

using testing::failure_of;

class WebRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "nilvo-web-route-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern holds the real directory name only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The working directory is restored first, so the process is not left standing in a removed
    // directory.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  static void write(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::filesystem::path dir_, previous_;
};

TEST_F(WebRoute, MountsADirectoryOfPages) {
  // Only this page names a host, through its canonical link. The other page has none, yet the open
  // must still give one site.
  write("site/wiki/Main_Page.html",
        "<html><head><link rel='canonical' href='https://w.example/wiki/Main_Page'></head>"
        "<body><a href='A'>A</a></body></html>");
  write("site/wiki/A.html", "<html><body><p>a</p></body></html>");
  auto opened = open_entry("web:site", {});
  ASSERT_TRUE(opened) << opened.error().chain_text();
  EXPECT_EQ(opened->kind, "web");
  const Adapter& source = *opened->adapter;
  const auto sites = source.children(source.children(source.root()).at(0));
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(opened->locator(sites[0]), "/sites/w.example");

  // An explicit base names the site, even though a page declares w.example.
  auto based = open_entry("web:site?base=https://x.example/", {});
  ASSERT_TRUE(based);
  const auto other = based->adapter->children(based->adapter->children(0).at(0));
  EXPECT_EQ(based->locator(other.at(0)), "/sites/x.example");
}

TEST_F(WebRoute, AnUndecodablePageFailsTheOpen) {
  // The title text starts at byte 19, so the lone 0xE9 after "caf" is byte 22. The "<" after it
  // cannot continue a UTF-8 sequence.
  write("site/P.html", "<html><head><title>caf\xE9</title></head></html>");
  // The path as walked from the root the target names.
  EXPECT_EQ(failure_of("web:site"),
            "reading site as a site: site/P.html: not valid UTF-8 at byte 22 (no byte-order mark, no declaration); "
            "say its encoding with ?encoding=LABEL");
  auto opened = open_entry("web:site?encoding=windows-1252", {});
  EXPECT_TRUE(opened) << opened.error().chain_text();
}

TEST_F(WebRoute, MountsASiteDatabase) {
  // The script's relative output name lands in the temporary directory, which the shell inherits.
  const std::string command = "python3 " + std::string(NILVO_SOURCE_DIR) + "/nilvo-web/tests/data/make_site_db.py site.db";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto opened = open_entry("web:site.db?encoding=utf-8", {});
  ASSERT_TRUE(opened) << opened.error().chain_text();
  EXPECT_EQ(opened->kind, "web");
  const Adapter& source = *opened->adapter;
  const auto sites = source.children(source.children(0).at(0));
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(opened->locator(sites[0]), "/sites/w.example");
  EXPECT_EQ(failure_of("web:site.db?x=1"), "unknown web option \"x=1\" \u2014 supported: base=, encoding=");
  EXPECT_EQ(failure_of("web:missing.db"), "opening missing.db as a site store: unable to open database file");
  // A failed open must not leave a newly created database file behind.
  EXPECT_FALSE(std::filesystem::exists("missing.db"));
}

}  // namespace
}  // namespace nilvo
