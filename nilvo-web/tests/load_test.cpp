/*
 * Loads pages from real directories and zip archives and checks which files are taken, in what
 * order, and how failures are worded. The directory tests build a temporary folder, with symbolic
 * links, a pipe or an oversized file where needed, and compare the entries or the error message.
 * The loading tests go on to the finished store, to check decoding, the snapshot and the base URL.
 * Archives are written by a small Python script, so that part needs python3.
 */
#include "nilvo-web/src/memory/memory.hpp"

#include "nilvo-base/tests/support/needs.hpp"
#include "nilvo-web/tests/support/pages.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>

namespace nilvo {
namespace {

using testing::record_at;
using testing::saved_page;
using testing::TempDir;

std::vector<std::string> entry_paths(const std::vector<PageEntry>& entries) {
  std::vector<std::string> out;
  for (const PageEntry& entry : entries) out.push_back(entry.path);
  return out;
}

TEST(PageDirectory, WhichFilesAndInWhichOrder) {
  TempDir root;
  // Suffixes match in any case, while files and directories whose names start with a dot are
  // skipped, as is a suffix that merely contains ".html".
  for (std::string_view name : {"a.html", "d.html", "b/b1.html", "c/c1.htm", "c/deep/c2.html", "INDEX.HTM", "x.Html",
                                "page.html.bak", "notes.txt", ".draft.html", ".cache/hidden.html"})
    root.file(name, saved_page(""));
  const auto entries = read_page_directory(root.path(), {});
  ASSERT_TRUE(entries) << entries.error().message();
  // A directory's own files come first in byte order, so INDEX.HTM leads. Its subdirectories
  // follow in reverse order, c before b, each with everything below it.
  EXPECT_EQ(entry_paths(*entries),
            (std::vector<std::string>{"INDEX.HTM", "a.html", "d.html", "x.Html", "c/c1.htm", "c/deep/c2.html",
                                      "b/b1.html"}));
}

// The walk stays in the folder: links out of it (to a page, a directory, "/"
// or a device) and dangling ones are not followed; a link to a directory inside
// lists beside the directory itself, and a loop is walked once.
TEST(PageDirectory, LinksStayInTheFolderAndOnlyALoopIsCut) {
  TempDir root, outside;
  root.file("Dir/Inner.html", saved_page(""));
  const std::string target = outside.file("page.html", saved_page("<title>linked</title>"));
  outside.file("more/B.html", saved_page(""));
  // Each pair is the link's target text and the link's place under root. A relative target counts
  // from the directory that holds the link, so "../Dir/Inner.html" leads back to Inner.html.
  for (const auto& [to, name] : std::vector<std::pair<std::string, std::string>>{
           {target, "L.html"},
           {outside.path() + "/more", "more"},
           {"/", "everything"},
           {"/dev/zero", "zero.html"},
           {root.path() + "/gone.html", "dangling.html"},
           {root.path() + "/Dir", "Link"},
           {"../Dir/Inner.html", "Dir/Self.html"},
           {root.path(), "Dir/up"}})
    ASSERT_EQ(::symlink(to.c_str(), (root.path() + "/" + name).c_str()), 0) << name;
  const auto entries = read_page_directory(root.path(), {});
  ASSERT_TRUE(entries) << entries.error().message();
  // Inner.html appears once under each name of its directory, and so does Self.html, whose target
  // lies inside the folder. Dir/up points back at the root and adds nothing.
  EXPECT_EQ(entry_paths(*entries),
            (std::vector<std::string>{"Link/Inner.html", "Link/Self.html", "Dir/Inner.html", "Dir/Self.html"}));
}

// A page that is no regular file or is too large fails the walk, naming it;
// nothing is read from a pipe.
TEST(PageDirectory, APageThatIsNoRegularFileIsNamed) {
  TempDir root;
  root.file("a.html", saved_page(""));
  // Opening a pipe for reading normally waits for a writer, and this one has none, so a walk that
  // tried to read it could hang.
  const std::string fifo = root.path() + "/pipe.html";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto refused = read_page_directory(root.path(), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), fifo + ": not a regular file");
  ::unlink(fifo.c_str());
  // A sparse file past the file-system source's limit.
  const std::string big = root.path() + "/big.html";
  // The pipe is removed first, so the size is now what stops the walk. Truncating upwards sets a
  // length of 314572800 bytes without writing them.
  ASSERT_EQ(::truncate(root.file("big.html", "").c_str(), std::int64_t{300} << 20), 0);
  const auto too_large = read_page_directory(root.path(), {});
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().message(), big + ": File too large");
}

TEST(PageDirectory, DecodingSnapshotAndBase) {
  TempDir root;
  // The byte E9 on its own is not valid UTF-8, but in windows-1252 it is "é". The page declares no
  // encoding, so the load is refused until a label is given.
  const std::string page = root.file("wiki/P.html", "<html><head><title>caf\xE9</title></head></html>");
  const auto refused = load_page_directory(root.path(), "", {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with(page + ": ")) << refused.error().message();

  DecodeOptions latin;
  latin.label = "windows-1252";
  const timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
  // The snapshot is the directory's modification time in seconds. It is set after the page is
  // written, because creating entries in the directory would change it again.
  ASSERT_EQ(::utimes(root.path().c_str(), times), 0);
  const auto store = load_page_directory(root.path(), "", latin);
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ(record_at(*store, "wiki/P.html")->title, "caf\u00e9");
  EXPECT_EQ(store->sites_list[0].snapshot, "1700000000");
  EXPECT_EQ(store->sites_list[0].base_url, "https://localhost/");
  const auto based = load_page_directory(root.path(), "https://x.example/", latin);
  ASSERT_TRUE(based);
  EXPECT_EQ(based->sites_list[0].host, "x.example");
}

// A zip written by Python's zipfile: (member name, bytes as a Python literal).
std::string write_zip(const TempDir& dir, std::string_view name,
                      const std::vector<std::pair<std::string, std::string>>& members) {
  const std::string path = dir.path() + "/" + std::string(name);
  std::string script = "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
  // Both strings are pasted in as Python expressions, so callers include the quotes and the b
  // prefix; this also allows computed contents such as b'x' * 5000.
  for (const auto& [member, bytes] : members) script += "    z.writestr(" + member + ", " + bytes + ")\n";
  const std::string script_path = dir.file("make_zip.py", script);
  // The paths go to the shell unquoted, so the zip name must not contain spaces or shell
  // characters.
  const std::string command = "python3 " + script_path + " " + path;
  // EXPECT is used because gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return path;
}

TEST(PageArchive, MembersEncodingsAndBounds) {
  NILVO_NEED_TOOL("python3", "python3");
  TempDir dir;
  const std::string latin = R"(b'<html><head><title>caf\xe9</title></head></html>')";
  const std::string undecoded = write_zip(dir, "latin.zip", {{"'Page.HTML'", latin}});
  const auto refused = load_page_archive(undecoded, "", {});
  ASSERT_FALSE(refused);
  // The message names the member as it is spelled in the archive, with its upper-case suffix.
  EXPECT_EQ(refused.error().message(),
            "archive: Page.HTML is not valid UTF-8 and declares no encoding; say it with ?encoding=LABEL");
  DecodeOptions windows;
  windows.label = "windows-1252";
  const auto read = load_page_archive(undecoded, "", windows);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->page_list.at(0).title, "caf\u00e9");

  const std::string mixed = write_zip(dir, "mixed.zip",
                                      {{"'/wiki/A.html'", "b'<html><body>a</body></html>'"},
                                       {"'image.png'", R"(b'\x89PNG\r\n\x1a\n\xff\xfe')"}});
  const auto store = load_page_archive(mixed, "", {});
  ASSERT_TRUE(store) << store.error().message();
  // The two records are the directory wiki and its page, with the leading slash dropped. The image
  // is no page, and its bytes, which are not valid UTF-8, do not fail the load.
  ASSERT_EQ(store->page_list.size(), 2u);
  EXPECT_EQ(store->page_list[1].path, "wiki/A.html");

  const std::string plain = write_zip(dir, "plain.zip", {{"'notes.txt'", "b'text'"}});
  const auto empty = load_page_archive(plain, "", {});
  ASSERT_TRUE(empty);
  // An archive without pages is an empty store, not an error.
  EXPECT_TRUE(empty->page_list.empty());

  const std::string big = write_zip(dir, "big.zip", {{"'Big.html'", "b'<p>' + b'x' * 5000"}});
  // The member unpacks to 5003 bytes, over the limit of 1000 passed here.
  const auto bounded = load_page_archive(big, "", {}, 1000);
  ASSERT_FALSE(bounded);
  EXPECT_NE(bounded.error().message().find("archive: Big.html: "), std::string::npos) << bounded.error().message();
  // The refusal must be about the size, not reported as an encoding problem.
  EXPECT_EQ(bounded.error().message().find("not valid UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace nilvo
