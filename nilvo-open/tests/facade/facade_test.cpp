// The facade without an interpreter: the format table, files read as text,
// the exception names failures raise as, and the one-call query entries a
// host or a case runner uses.

#include "nilvo-open/src/facade/facade.hpp"

#include "nilvo-open/src/format/format_table.hpp"

#include "nilvo-base/src/memory/memory.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nilvo {
namespace {

using Lines = std::vector<std::string>;

// "<exception name>: <message>", as a host shows a failure.
std::string shown(const HostError& error) { return std::string(python_exception_name(error)) + ": " + error.message; }

// Each run pushes frames on the calling thread; a fresh one starts clean.
template <typename Body>
void on_own_thread(Body body) {
  // The body has finished by the time this helper returns, so callers may pass lambdas that
  // capture their locals by reference. An ASSERT that fails inside the body returns from the body
  // alone; the test goes on after the join.
  std::thread worker(body);
  worker.join();
}

// The two sets span all rows, so insert(...).second turns false when a word or extension is listed
// twice, within one row or across two. Lookups are compared by address, which means they must hand
// back the table's own row and not a copy. The sets hold views into the table, so its strings have
// to outlive the loop.
TEST(FormatTable, WordsAndExtensionsNameOneRowEach) {
  std::set<std::string_view> words;
  std::set<std::string_view> extensions;
  for (const TextFormat& format : text_formats()) {
    ASSERT_FALSE(format.words.empty());
    for (const FormatWord& named : format.words) {
      EXPECT_TRUE(words.insert(named.word).second) << named.word;
      const auto found = format_named(named.word);
      ASSERT_TRUE(found.has_value()) << named.word;
      EXPECT_EQ(found->format, &format) << named.word;
      EXPECT_EQ(found->reading, named.reading) << named.word;
    }
    for (std::string_view extension : format.extensions) {
      EXPECT_TRUE(extensions.insert(extension).second) << extension;
      EXPECT_EQ(format_for_extension(extension), &format) << extension;
      // A path with the extension, upper-cased, infers the row's own word.
      std::string upper(extension);
      // Shifts ASCII lower-case letters alone, so 'j' becomes 'J' while a digit stays as it is.
      // The dot in the path comes from the literal, since the table's extensions carry none.
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      EXPECT_EQ(infer_format_word("dir/file." + upper), format.word()) << extension;
    }
  }
}

// There are two different refusals: a word the table lists on a row whose read is null is "not yet
// supported", while a word the table does not list is "unknown format". The first loop takes its
// words from the table, so it shrinks by itself as rows gain readers.
TEST(FormatTable, WordsWithoutAReaderAndUnknownWords) {
  for (const TextFormat& format : text_formats()) {
    if (format.read != nullptr) continue;
    for (const FormatWord& named : format.words) {
      auto read = read_text_as("x", named.word);
      ASSERT_FALSE(read.has_value()) << named.word;
      EXPECT_EQ(read.error(), "not yet supported: format '" + std::string(named.word) + "'");
    }
  }
  // Words match exactly, with no case folding and no trimming, which is why "JSON" and "json " are
  // refused although "json" is a format. The message repeats the word as it was given, trailing
  // space included.
  for (std::string_view word : {"JSON", "json ", "", "yml", "ndjson2"}) {
    auto read = read_text_as("{}", word);
    ASSERT_FALSE(read.has_value()) << word;
    EXPECT_EQ(read.error(), "unknown format: " + std::string(word));
  }
}

// The kind is decided first and the error number refines the name for io alone. Several numbers
// may share a class, as EACCES and EPERM do, and a number without a class of its own (EIO, 0,
// 99999) falls back to OSError.
TEST(ExceptionNames, EachKindNamesItsClass) {
  const struct {
    HostErrorKind kind;
    int error_number;
    std::string_view name;
  } cases[] = {
      {HostErrorKind::query, 0, "ValueError"},
      {HostErrorKind::query, ENOENT, "ValueError"},  // the errno counts only for io
      {HostErrorKind::not_utf8, 0, "OSError"},
      {HostErrorKind::io, ENOENT, "FileNotFoundError"},
      {HostErrorKind::io, EACCES, "PermissionError"},
      {HostErrorKind::io, EPERM, "PermissionError"},
      {HostErrorKind::io, EISDIR, "IsADirectoryError"},
      {HostErrorKind::io, ENOTDIR, "NotADirectoryError"},
      {HostErrorKind::io, EEXIST, "FileExistsError"},
      {HostErrorKind::io, EAGAIN, "BlockingIOError"},
      {HostErrorKind::io, EALREADY, "BlockingIOError"},
      {HostErrorKind::io, EINPROGRESS, "BlockingIOError"},
      {HostErrorKind::io, EINTR, "InterruptedError"},
      {HostErrorKind::io, ETIMEDOUT, "TimeoutError"},
      {HostErrorKind::io, EPIPE, "BrokenPipeError"},
      {HostErrorKind::io, ESHUTDOWN, "BrokenPipeError"},
      {HostErrorKind::io, ECONNREFUSED, "ConnectionRefusedError"},
      {HostErrorKind::io, ECONNRESET, "ConnectionResetError"},
      {HostErrorKind::io, ECONNABORTED, "ConnectionAbortedError"},
      {HostErrorKind::io, ENOMEM, "MemoryError"},
      {HostErrorKind::io, EIO, "OSError"},
      {HostErrorKind::io, 0, "OSError"},
      {HostErrorKind::io, 99999, "OSError"},
  };
  for (const auto& c : cases) {
    // The message is a fixed "m" because the name depends on the kind and the number, never on the
    // text.
    EXPECT_EQ(python_exception_name(HostError{c.kind, "m", c.error_number}), c.name) << c.error_number;
  }
}

// The tests below use bare relative names both when writing and when calling the facade, so they
// hold only while the fixture keeps its scratch directory as the working directory.
class HostFiles : public testing::ScratchDirectoryTest {};

// Builds the expected text from strerror, so the comparison follows the platform's own wording. On
// Linux, ENOENT is 2 and gives "No such file or directory (errno 2)".
std::string errno_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (errno " + std::to_string(error_number) + ")";
}

TEST_F(HostFiles, TextFilesAndTheirFailures) {
  write("fine.json", "{\"a\": \"\xc3\xa9\"}");
  // The byte 0xff never occurs in UTF-8. It stands after the seven bytes {"a": " and so has offset
  // 7 counted from zero, the number the expected message below carries.
  write("bad.json", "{\"a\": \"\xff\"}");
  std::filesystem::create_directory("folder.json");
  auto fine = read_text_file("fine.json");
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(fine->text(), "{\"a\": \"\xc3\xa9\"}");
  // A UTF-16 or UTF-32 file with its byte-order mark is decoded by it, as the opener decodes it.
  const std::pair<std::string, std::string> wide[] = {
      {"le16.yaml", std::string("\xFF\xFE" "a\0:\0 \0\xE9\0", 10)},
      {"be16.yaml", std::string("\xFE\xFF" "\0a\0:\0 \0\xE9", 10)},
      {"le32.yaml", std::string("\xFF\xFE\0\0" "a\0\0\0:\0\0\0 \0\0\0\xE9\0\0\0", 20)},
      {"be32.yaml", std::string("\0\0\xFE\xFF" "\0\0\0a\0\0\0:\0\0\0 \0\0\0\xE9", 20)},
  };
  // The byte strings above hold zeros, so each needs its explicit length: a 2-byte mark and four
  // 2-byte characters make 10, a 4-byte mark and four 4-byte ones make 20. The little-endian
  // UTF-32 mark begins with the two bytes of the UTF-16 one, so a reader that tests the shorter
  // mark first would misread le32.yaml.
  for (const auto& [name, bytes] : wide) {
    write(name, bytes);
    auto text = read_text_file(name);
    ASSERT_TRUE(text.has_value()) << name << ": " << text.error().message;
    // All four files come out as the same UTF-8 text, with the byte-order mark dropped and U+00E9
    // written as the two bytes c3 a9.
    EXPECT_EQ(text->text(), "a: \xc3\xa9") << name;
    auto loaded = load_file(name, std::nullopt);
    ASSERT_TRUE(loaded.has_value()) << name << ": " << loaded.error().message;
    EXPECT_EQ(query_lines(*loaded, "/a::").value(), std::vector<std::string>{"\xc3\xa9"}) << name;
  }
  const struct {
    const char* path;
    HostError error;
    const char* name;
  } cases[] = {
      {"missing.json", {HostErrorKind::io, errno_text(ENOENT), ENOENT}, "FileNotFoundError"},
      {"folder.json", {HostErrorKind::io, errno_text(EISDIR), EISDIR}, "IsADirectoryError"},
      {"bad.json", {HostErrorKind::not_utf8, "bad.json: not valid UTF-8 at byte 7", 0}, "OSError"},
  };
  for (const auto& c : cases) {
    auto text = read_text_file(c.path);
    ASSERT_FALSE(text.has_value()) << c.path;
    // Compares the whole error, so the kind and the error number must match as well as the
    // message. The two io messages carry no path, whereas the UTF-8 one starts with the file's
    // name.
    EXPECT_EQ(text.error(), c.error) << c.path;
    EXPECT_EQ(python_exception_name(text.error()), c.name) << c.path;
  }
}

// The format comes first: a path that names none is refused before the file
// is looked at; a given format is kept as given and read after the file.
TEST_F(HostFiles, LoadAndRunFileInferThenReadThenOpen) {
  write("fleet.json", R"({"users": [{"name": "ann"}, {"name": "bob"}]})");
  // The content is valid JSON, so the refusals of Makefile further down can come only from its
  // name or the given format, not from its text.
  write("Makefile", "{}");
  on_own_thread([] {
    auto loaded = load_file("fleet.json", std::nullopt);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    EXPECT_EQ(loaded->format(), "json");
    // The extension would infer "json", so getting "json2" back shows that a given word wins over
    // the path and is not replaced by the row's main word.
    auto as_json2 = load_file("fleet.json", "json2");
    ASSERT_TRUE(as_json2.has_value()) << as_json2.error().message;
    EXPECT_EQ(as_json2->format(), "json2");
    auto file_lines = query_file_lines("/users/*::name", "fleet.json");
    ASSERT_TRUE(file_lines.has_value()) << file_lines.error().message;
    EXPECT_EQ(file_lines->strings(), (Lines{"ann", "bob"}));
    // Without a projection the query answers nodes, printed as locators; array items count from
    // zero here, so ann is /users/0.
    auto file_nodes = query_file_lines("/users/*", "fleet.json");
    ASSERT_TRUE(file_nodes.has_value()) << file_nodes.error().message;
    EXPECT_EQ(file_nodes->strings(), (Lines{"/users/0", "/users/1"}));
  });
  // Files of megabytes, their bytes given back as the readers pass them.
  std::string users = "{\"users\": [";
  std::string table = "name,n\n";
  std::string xml = "<users>";
  // The queries below ask for u149999, the last entry written, so a reader that loses the tail of
  // a file or breaks a record between two chunks gives no match. The number in each name also
  // makes every entry distinct, so exactly one line is expected.
  for (int i = 0; i < 150000; ++i) {
    users += std::string(i > 0 ? "," : "") + "{\"name\": \"u" + std::to_string(i) + "\"}";
    table += "u" + std::to_string(i) + "," + std::to_string(i) + "\n";
    xml += "<user name=\"u" + std::to_string(i) + "\"/>";
  }
  write("many.json", users + "]}");
  write("many.csv", table);
  write("many.xml", xml + "</users>");
  on_own_thread([] {
    const std::pair<const char*, const char*> queries[] = {
        {"many.json", "/users/*[::name == \"u149999\"]::name"},
        {"many.csv", "/row[::n == 149999]::name"},
        {"many.xml", "/users/user[::name == \"u149999\"]::name"},
    };
    for (const auto& [path, query] : queries) {
      auto found = query_file_lines(query, path);
      ASSERT_TRUE(found.has_value()) << path << ": " << found.error().message;
      EXPECT_EQ(found->strings(), (Lines{"u149999"})) << path;
      // Loads the same file through the other entry too, since load_file and query_file_lines are
      // separate calls and both must manage files of this size.
      auto loaded = load_file(path, std::nullopt);
      ASSERT_TRUE(loaded.has_value()) << path;
    }
  });
  const std::pair<HostResult<HostDocument>, std::string> failures[] = {
      {load_file("missing", std::nullopt), "ValueError: cannot infer format from extension: missing"},
      {load_file("Makefile", std::nullopt), "ValueError: cannot infer format from extension: Makefile"},
      {load_file("missing.json", "nope"), "FileNotFoundError: " + errno_text(ENOENT)},
      {load_file("Makefile", "nope"), "ValueError: unknown format: nope"},
  };
  // The rows fix the order of the checks. "missing" has neither an extension nor a file and fails
  // on the extension; missing.json with "nope" fails on the file before the word is judged;
  // Makefile with "nope" exists, so the word is what gets refused.
  for (const auto& [result, expected] : failures) {
    ASSERT_FALSE(result.has_value()) << expected;
    EXPECT_EQ(shown(result.error()), expected);
  }
  // No file called notes is ever written, so an inference error instead of FileNotFoundError shows
  // that query_file_lines also settles the format before it touches the disk.
  auto lines = query_file_lines("/", "notes");
  ASSERT_FALSE(lines.has_value());
  EXPECT_EQ(shown(lines.error()), "ValueError: cannot infer format from extension: notes");

  // XML is read as its reader goes: a byte that is not UTF-8 past the first window, or
  // past a syntax error, still answers first, at its byte; a syntax error alone answers
  // as over the whole text, behind the file and its format.
  std::string big = "<users>";
  while (big.size() < (std::size_t{9} << 20)) big += "<user name=\"u" + std::to_string(big.size()) + "\"/>";
  big += "</users>";
  // The text is plain ASCII of at least 9 MiB, so a string index is also a byte offset. One
  // hundred bytes from the end lies far behind the early error at 1000, which keeps the two faults
  // well apart.
  const std::size_t late = big.size() - 100;
  std::string late_bad = big;
  late_bad[late] = '\xff';
  std::string early_error = big;
  // One byte is replaced by one byte, so the length does not change and late still points at the
  // same place when both is built from this text.
  early_error.replace(1000, 1, "<");
  std::string both = early_error;
  both[late] = '\xff';
  const struct {
    std::string text;
    std::string error;
  } big_cases[] = {
      {late_bad, "OSError: big.xml: not valid UTF-8 at byte " + std::to_string(late)},
      {both, "OSError: big.xml: not valid UTF-8 at byte " + std::to_string(late)},
      {early_error, "ValueError: reading big.xml as XML: " + open_text(early_error, "xml").error().message},
  };
  // Each round overwrites the same big.xml. That works because on_own_thread joins before it
  // returns, so no reader still holds the file when the next text is written.
  for (const auto& c : big_cases) {
    write("big.xml", c.text);
    on_own_thread([&c] {
      auto loaded = load_file("big.xml", std::nullopt);
      ASSERT_FALSE(loaded.has_value()) << c.error;
      EXPECT_EQ(shown(loaded.error()), c.error);
      auto queried = query_file_lines("/users", "big.xml");
      ASSERT_FALSE(queried.has_value()) << c.error;
      EXPECT_EQ(shown(queried.error()), c.error);
    });
  }
  // The intact text comes last, to show that the size alone is no reason to refuse. Names are
  // taken from the length so far: "<users>" has 7 characters, so the first element is u7, its 17
  // characters make 24, and the next is u24. The length only grows, so u7 occurs once.
  write("big.xml", big);
  on_own_thread([] {
    auto found = query_file_lines("/users/user[::name == \"u7\"]::name", "big.xml");
    ASSERT_TRUE(found.has_value()) << found.error().message;
    EXPECT_EQ(found->strings(), (Lines{"u7"}));
  });
}

// A run's node sets past the memory budget are refused naming the document they
// were gathered over, as a reading's refusal names its file; a text handed over
// has no name, and a run within the budget reads.
TEST_F(HostFiles, ANodeSetPastTheBudgetNamesItsDocument) {
  std::string many = "[";
  for (int i = 0; i < 200'000; ++i) many += i ? ",{}" : "{}";
  many += "]";
  write("many.json", many);
  on_own_thread([&many] {
    // Both documents are opened before the budget is lowered, so what gets refused later is the
    // query's node set and not the reading of the text.
    auto loaded = load_file("many.json", std::nullopt);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
    auto handed = open_text(many, "json");
    ASSERT_TRUE(handed.has_value()) << handed.error().message;
    {
      const DocumentMemorySetting setting(std::uint64_t{1} << 20);
      auto named = query_lines(*loaded, "//* @| count");
      ASSERT_FALSE(named.has_value());
      EXPECT_EQ(shown(named.error()), "ValueError: refused: many.json: the document needs more than 1048576 bytes of memory");
      auto bare = query_lines(*handed, "//* @| count");
      ASSERT_FALSE(bare.has_value());
      EXPECT_EQ(shown(bare.error()), "ValueError: refused: the document needs more than 1048576 bytes of memory");
    }
    auto counted = query_lines(*loaded, "//* @| count");
    ASSERT_TRUE(counted.has_value()) << counted.error().message;
    EXPECT_EQ(counted.value(), (Lines{"200000"}));
  });
}

// Queries over a database read only the rows they need, composed as bare: a
// filter on a table is the database's keyed read, a reverse hop fetches only
// the referrers; the same queries give the same lines either way.
TEST_F(HostFiles, DatabaseQueriesReadOnlyTheRowsConcernedComposedOrBare) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("shop.db", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE customers(id INTEGER PRIMARY KEY, name);"
                         "INSERT INTO customers VALUES (1, 'ann'), (2, 'bob'), (3, 'cy');"
                         "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id), body);"
                         "INSERT INTO orders VALUES (10, 1, '{\"title\": \"x\"}'), (11, 2, NULL), (12, 3, NULL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // The file is opened anew for each pass, so the row counters checked below start afresh and the
  // second pass cannot profit from rows the first one read.
  for (const bool no_graft : {false, true}) {
    on_own_thread([no_graft] {
      auto opened = open_target("shop.db", OpenFlags{.no_graft = no_graft});
      ASSERT_TRUE(opened.has_value()) << opened.error().message;
      const Adapter& source = opened->adapter();
      // Node 0 is the root of the database, with the tables as its children. The ids are fetched
      // first because the metadata calls below need them, and source stays valid only as long as
      // opened does.
      const NodeId customers = source.children_named(0, "customers").at(0);
      const NodeId orders = source.children_named(0, "orders").at(0);
      EXPECT_EQ(query_lines(*opened, "/customers/*[::name = \"bob\"]"), HostResult<Lines>(Lines{"/customers/2"}));
      // One of the three customers has been read and the table is not marked as loaded, so the
      // filter did not scan it. The counter is read right here, before the next query steps on
      // /customers/1 and may fetch another row.
      EXPECT_EQ(source.metadata(customers, "n-loaded")->as_int(), 1) << no_graft;
      EXPECT_FALSE(source.metadata(customers, "loaded")->as_bool()) << no_graft;
      // Follows the reference backwards: of the orders 10, 11 and 12, only 10 has customer 1. The
      // orders counter must therefore also stand at 1.
      EXPECT_EQ(query_lines(*opened, "/customers/1<--(/orders/*::customer)"), HostResult<Lines>(Lines{"/orders/10"}));
      EXPECT_EQ(source.metadata(orders, "n-loaded")->as_int(), 1) << no_graft;
      EXPECT_FALSE(source.metadata(orders, "loaded")->as_bool()) << no_graft;
      // The body of order 10 is JSON text. Grafted, it opens into a tree and title answers "x";
      // with no_graft it stays a plain value without children, so the path matches nothing and the
      // answer is empty rather than an error.
      EXPECT_EQ(query_lines(*opened, "/orders/10/body/title::"),
                HostResult<Lines>(no_graft ? Lines{} : Lines{"x"}));
    });
  }
}

// The entry a case runner calls: text, format word and query in, lines or the
// failure out.
TEST(QueryTextLines, LinesOrTheFailureWithItsClass) {
  constexpr const char* kDoc = R"({"users": [{"name": "ann", "age": 31}, {"name": "bob", "age": 17}]})";
  struct Case {
    const char* query;
    const char* text;
    const char* format;
    Lines lines;
    const char* error;  // null: the lines are expected
  };
  // Locators count differently by format: JSON items start at 0, as in /users/0, while XML
  // siblings and text paragraphs start at 1, as in /a/b[1]. A filter that keeps nobody, like ::age
  // > 99 over ages 31 and 17, is a success with no lines.
  const Case cases[] = {
      {"/users/*", kDoc, "json", {"/users/0", "/users/1"}, nullptr},
      {"/users/*::name | upper", kDoc, "json", {"ANN", "BOB"}, nullptr},
      {"/users/* | %(::name)", kDoc, "json", {"%(name = \"ann\")", "%(name = \"bob\")"}, nullptr},
      {"/users/*[::age > 99]", kDoc, "json", {}, nullptr},
      {"/a/*", "<a><b/><b/></a>", "xml", {"/a/b[1]", "/a/b[2]"}, nullptr},
      {"/row::b", "a,b\n1,x\n", "csv", {"x"}, nullptr},
      {"/", kDoc, "JSON", {}, "ValueError: unknown format: JSON"},
      {"//h1::", "# x", "markdown", {"x"}, nullptr},
      {"/paragraph", "a\r\nb\n\n\nc", "text", {"/paragraph[1]", "/paragraph[2]"}, nullptr},
      {"/*", "", "text", {}, nullptr},
      {"/", "", "json", {}, "ValueError: parsing JSON: EOF while parsing a value at line 1 column 0"},
  };
  on_own_thread([&cases] {
    for (const Case& c : cases) {
      auto lines = query_text_lines(c.query, c.text, c.format);
      // The one-buffer form answers the same lines, or fails the same way.
      auto list = query_text_line_list(c.query, c.text, c.format);
      // A null error marks a case that must succeed. Otherwise the lines column is ignored and the
      // shown failure is compared, for both forms, so the two entries cannot drift apart.
      if (c.error == nullptr) {
        ASSERT_TRUE(lines.has_value()) << c.query << ": " << lines.error().message;
        EXPECT_EQ(*lines, c.lines) << c.query;
        ASSERT_TRUE(list.has_value()) << c.query << ": " << list.error().message;
        EXPECT_EQ(list->strings(), c.lines) << c.query;
      } else {
        ASSERT_FALSE(lines.has_value()) << c.query;
        EXPECT_EQ(shown(lines.error()), c.error);
        ASSERT_FALSE(list.has_value()) << c.query;
        EXPECT_EQ(shown(list.error()), c.error);
      }
    }
    // A query that does not parse is the engine's message, as a ValueError.
    auto broken = query_text_lines("((", kDoc, "json");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(python_exception_name(broken.error()), "ValueError");
    // Only the prefix is checked, because either the lexer or the parser may be the one that
    // refuses, and the rest of the wording is the engine's.
    EXPECT_TRUE(broken.error().message.starts_with("parse error: ") ||
                broken.error().message.starts_with("lex error: "))
        << broken.error().message;
  });
}

TEST(QueryTable, OnlyAQueryClosingInATableGivesTheTriple) {
  on_own_thread([] {
    auto document = open_text(R"({"users": [{"name": "ann", "age": 31}]})", "json");
    ASSERT_TRUE(document.has_value());
    auto table = query_table(*document, "/users/* | %(::name; ::age) @| pretty", std::nullopt);
    ASSERT_TRUE(table.has_value()) << table.error().message;
    EXPECT_EQ(table->rows.size(), 1u);
    // Each column is as wide as its longest cell, header included, with two spaces between: name
    // is 4 wide, so ann gets one space of padding and then the gap. The last column is not padded,
    // so 31 ends the line.
    EXPECT_EQ(table->text, "name  age\n----  ---\nann   31");
    EXPECT_TRUE(table->html.starts_with("<table class=\"nilvo-table\">")) << table->html;
    // This query would succeed as lines, yet it is refused here instead of returning an empty
    // table, so a caller can rely on a triple being filled.
    auto refused = query_table(*document, "/users/*::name", std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(shown(refused.error()), "ValueError: the query does not close in @| table");
  });
}

// A node answer left to its caller keeps the node ids, and the stream writes
// the locators the answer makes itself, for a tree (items, members, a repeated
// prefix, the root) and under a custom locator alike.
TEST(QueryDocument, LocatorsLeftToTheCallerAreTheOnesMade) {
  on_own_thread([] {
    auto tree = open_text(R"({"a": [{"b": 1}, {"b": [2, 3]}], "c": {"d": {"e": 4}}})", "json");
    ASSERT_TRUE(tree.has_value());
    // The tree outlives the second document, which shares its source.
    const HostDocument custom("json", std::shared_ptr<const Adapter>(&tree->adapter(), [](const Adapter*) {}),
                              [](std::uint64_t node) { return "#" + std::to_string(node); });
    // The same node ids pass through two ways of naming: the tree writes paths, while custom
    // writes "#" and the id, so node 3 reads "#3". Custom's deleter does nothing, so the adapter
    // is still freed by tree alone.
    for (const HostDocument* document : std::array<const HostDocument*, 2>{&*tree, &custom}) {
      for (const char* query : {"//*", "/a/*/b/*", "/c", "/c/d/e", "/a/*"}) {
        auto made = query_document(*document, query, std::nullopt);
        auto left = query_document(*document, query, std::nullopt, AnswerLocators::left);
        ASSERT_TRUE(made.has_value() && left.has_value()) << query;
        ASSERT_TRUE(made->nodes && left->nodes) << query;
        EXPECT_EQ(left->locators.size(), 0u) << query;
        LocatorStream stream(*document);
        std::vector<std::string> written;
        // One stream serves the whole answer and receives the ids in answer order. Each locator is
        // copied into its own string before the next is asked for.
        for (const std::uint64_t node : left->node_ids) written.emplace_back(stream(node));
        EXPECT_EQ(written, made->locators.strings()) << query;
        // Without this, two empty lists would pass the comparison above.
        EXPECT_FALSE(written.empty()) << query;
      }
    }
  });
}

}  // namespace
}  // namespace nilvo

namespace nilvo {
namespace {

TEST(TranslateQuery, SqlAnswersQueryTextTheEngineRuns) {
  auto query = translate_query("SELECT name FROM users WHERE age > 30 ORDER BY name LIMIT 10", "sql");
  ASSERT_TRUE(query.has_value()) << query.error().message;
  EXPECT_EQ(query->query,
            R"~(/users/*[( ( /age::::type = "number" && ::age > 30) || ( /age::::type != "null" && !( /age::::type = "number")))] @| sort_by(( ( /name::::type != "null") ? (( /name::::type = "number") ? 1 : ( /name::::type = "string") ? 2 : 3) : 0); (( /name::::type = "number") ? ::name : ( /name::::type = "boolean") ? (( ::name = true) ? 1 : 0) : 0); (( /name::::type = "string") ? "~${::name}" : "")) @| [..10] | %(::name))~");
  on_own_thread([&query] {
    // Runs the translated text to show that it means what the SQL says: age > 30 drops bo at 20,
    // ORDER BY puts ann ahead of cy although cy comes first in the input, and LIMIT 10 cuts
    // nothing from two rows.
    auto lines = query_text_lines(
        query->query, R"({"users": [{"name": "cy", "age": 40}, {"name": "ann", "age": 31}, {"name": "bo", "age": 20}]})",
        "json");
    ASSERT_TRUE(lines.has_value()) << lines.error().message;
    EXPECT_EQ(*lines, (Lines{R"(%(name = "ann"))", R"(%(name = "cy"))"}));
  });
  // A refusal is the bridge's display, raised as a ValueError; nothing half translated.
  auto refused = translate_query("UPDATE t SET a = 1", "sql");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(shown(refused.error()), "ValueError: unsupported SQL construct: only SELECT statements translate");
  auto broken = translate_query("SELECT a FROM t WHERE a !", "sql");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(shown(broken.error()), "ValueError: SQL syntax error: unexpected character '!'");
  // The language name is matched exactly, so "SQL" is unknown although "sql" is accepted; the
  // message lists the accepted names.
  auto other = translate_query("x", "SQL");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message, "unknown source language: SQL (jq | xpath | sql)");
}

TEST(TranslateQuery, KeepsTheNotesAndRefusesWhatOurParserCannotNest) {
  auto noted = translate_query("SELECT * FROM t", "sql");
  ASSERT_TRUE(noted.has_value()) << noted.error().message;
  EXPECT_EQ(noted->notes, std::vector<std::string>{"SELECT *: the result is the row nodes (their locators print)"});
  // Each bridge nests within its own bound well past our parser's; the
  // translation fails in the bridge's words instead of at the run.
  const auto nested = [](std::string_view open, std::string_view inner, std::string_view close, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += open;
    text += inner;
    for (int i = 0; i < n; ++i) text += close;
    return text;
  };
  // A source is head, the nested part, then tail, so the jq case with n = 2 reads .t[] |
  // select(((.a == 1))). The head is a std::string so that the concatenation starts from a string
  // rather than a view.
  struct Case {
    std::string_view lang;
    std::string head;
    std::string_view open, inner, close, tail;
    std::string_view refusal;
  };
  const Case cases[] = {
      {"sql", "SELECT * FROM t WHERE ", "(a = 2 OR ", "a = 1", ")", "",
       "SQL syntax error: predicate nested deeper than the query language parses (64 levels)"},
      {"xpath", "/t[", "(", "a = 1", ")", "]",
       "XPath syntax error: expression nested deeper than the query language parses (64 levels)"},
      {"jq", ".t[] | select(", "(", ".a == 1", ")", ")",
       "jq syntax error: filter nested deeper than the query language parses (64 levels)"},
  };
  for (const Case& c : cases) {
    // 32 levels pass each bridge's own bound, the engine's: the query written nests deeper.
    for (int n : {2, 32}) {
      const std::string source = c.head + nested(c.open, c.inner, c.close, n) + std::string(c.tail);
      auto translated = translate_query(source, c.lang);
      // The shallow form has to translate first; this shows that the refusal at 32 levels comes
      // from the depth and not from the shape of the source.
      if (n == 2) {
        ASSERT_TRUE(translated.has_value()) << c.lang << ": " << translated.error().message;
        continue;
      }
      ASSERT_FALSE(translated.has_value()) << c.lang << ": " << translated->query;
      EXPECT_EQ(translated.error().message, c.refusal);
    }
  }
}

}  // namespace
}  // namespace nilvo
