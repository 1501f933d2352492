#pragma once

// DjVu files written by djvulibre-bin's programs in a scratch directory: cjb2
// encodes a blank page, djvused sets its hidden text and annotations, and the
// page is reassembled by djvumake with those chunks uncompressed (the chunks
// djvused writes, inflated by `bzz -d`); djvm bundles pages.

#include "nilvo-base/tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unistd.h>

namespace nilvo::testing {

#define NILVO_NEED_DJVULIBRE()                              \
  do {                                                       \
    NILVO_NEED_TOOL("djvused", "djvulibre-bin");            \
    NILVO_NEED_TOOL("cjb2", "djvulibre-bin");               \
  } while (false)

class DjvuFixtures {
 public:
  DjvuFixtures() {
    std::string pattern = ::testing::TempDir() + "nilvo-djvu-XXXXXX";
    dir_ = ::mkdtemp(pattern.data()) ? pattern : ::testing::TempDir();
  }
  ~DjvuFixtures() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  DjvuFixtures(const DjvuFixtures&) = delete;
  DjvuFixtures& operator=(const DjvuFixtures&) = delete;

  const std::string& dir() const { return dir_; }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(at(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Runs in the scratch directory; true on success.
  bool run(const std::string& command) const {
    return std::system(("cd '" + dir_ + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
  }

  // A one-page document `name` whose hidden text is `text` (djvused's
  // s-expression; none when empty) and annotations `annotations`; `compressed`
  // keeps djvused's own TXTz.
  std::string page(const std::string& name, const std::string& text, const std::string& annotations = "",
                   bool compressed = false) const {
    std::string image = "P4\n200 300\n" + std::string(25 * 300, '\0');
    write("blank.pbm", image);
    EXPECT_TRUE(run("cjb2 -dpi 300 blank.pbm made.djvu"));
    std::string edits;
    if (!text.empty()) {
      write("text.sexp", text);
      edits += "set-txt text.sexp; ";
    }
    if (!annotations.empty()) {
      write("ant.sexp", annotations);
      edits += "set-ant ant.sexp; ";
    }
    if (!edits.empty()) EXPECT_TRUE(run("djvused made.djvu -e 'select 1; " + edits + "' -s"));
    if (compressed) {
      EXPECT_TRUE(run("cp made.djvu '" + name + "'"));
      return at(name);
    }
    std::string chunks = "Sjbz=mask.jb2";
    std::string extract = "djvuextract made.djvu Sjbz=mask.jb2";
    if (!text.empty()) extract += " TXTz=text.bzz";
    if (!annotations.empty()) extract += " ANTz=ant.bzz";
    EXPECT_TRUE(run(extract));
    if (!text.empty()) {
      EXPECT_TRUE(run("bzz -d text.bzz text.raw"));
      chunks += " TXTa=text.raw";
    }
    if (!annotations.empty()) {
      EXPECT_TRUE(run("bzz -d ant.bzz ant.raw"));
      chunks += " ANTa=ant.raw";
    }
    EXPECT_TRUE(run("djvumake '" + name + "' INFO=200,300,300 " + chunks));
    return at(name);
  }

  // The pages bundled by djvm into `name`.
  std::string bundle(const std::string& name, std::initializer_list<std::string> pages) const {
    std::string command = "djvm -c '" + name + "'";
    for (const std::string& p : pages) command += " '" + p + "'";
    EXPECT_TRUE(run(command));
    return at(name);
  }

  // What djvused prints of the document's hidden text.
  std::string print_txt(const std::string& name) const {
    const std::string command = "cd '" + dir_ + "' && djvused '" + name + "' -e print-txt > print.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return read("print.txt");
  }

 private:
  std::string dir_;
};

}  // namespace nilvo::testing
