// The SQL bridge alone: a corpus of 200 statements translated (hand-written ones
// beside generated long IN lists, OR chains and wide select lists), then the
// time per element of one IN list, one OR chain and one select list at 1x, 10x
// and 100x their length, which stays flat when the translation is linear. No
// peer translates SQL into this query language, so there is no ratio. Prints
// figures, asserts nothing.
//
//     cmake --build build/bench --target nilvo-sql-bench && build/bench/bench/nilvo-sql-bench

#include "nilvo-sql/src/lib/sql.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kWritten[] = {
    "SELECT name FROM users",
    "SELECT * FROM users WHERE age > 30",
    "SELECT name, age FROM users WHERE age >= 18 ORDER BY age DESC LIMIT 10",
    "SELECT name, age AS years FROM users ORDER BY age",
    "SELECT DISTINCT city FROM users ORDER BY city LIMIT 5",
    "SELECT * FROM t WHERE a IN (1, 'x', NULL)",
    "SELECT * FROM t WHERE NOT (a = 1 OR b = 2)",
    "SELECT * FROM t WHERE a = 1 AND b = 2 OR c = 3",
    "SELECT * FROM t WHERE name LIKE '%abc%' OR name LIKE 'a.b%'",
    "SELECT * FROM t WHERE a IS NOT NULL AND b = 'say \"hi\" for $5 (,x)'",
    "SELECT * FROM authors a JOIN books b ON a.id = b.author_id WHERE b.year > 2000",
    "SELECT a.name, b.title FROM authors a JOIN books b ON a.id = b.author_id ORDER BY b.title",
    "SELECT COUNT(*) FROM users",
    "SELECT COUNT(email) FROM users",
    "SELECT AVG(age) FROM users WHERE age > 18",
    "SELECT city, COUNT(*) AS n FROM users GROUP BY city HAVING n > 10 ORDER BY n DESC LIMIT 5",
    "SELECT city, SUM(amount) FROM orders GROUP BY city HAVING SUM(amount) >= 100",
    "SELECT city AS c, MAX(amount) FROM orders GROUP BY city HAVING city = 'Oslo'",
    "SELECT \"order id\", \".hidden\", имя FROM \"my table\"",
    "SELECT * FROM a LEFT JOIN b ON a.x = b.y",
    "SELECT a FROM t LIMIT 10 OFFSET 5",
    "UPDATE t SET a = 1",
};

std::string in_list(int n) {
  std::string sql = "SELECT name FROM users WHERE id IN (0";
  for (int i = 1; i < n; ++i) sql += ", " + std::to_string(i);
  return sql + ")";
}

std::string or_chain(int n) {
  std::string sql = "SELECT * FROM users WHERE a = 'v0'";
  for (int i = 1; i < n; ++i) sql += (i % 3 ? " OR a = 'v" : " AND b LIKE 'w%") + std::to_string(i) + "'";
  return sql;
}

std::string select_list(int n) {
  std::string sql = "SELECT c0";
  for (int i = 1; i < n; ++i) sql += ", c" + std::to_string(i) + " AS \"k" + std::to_string(i) + "\"";
  return sql + " FROM t ORDER BY c0";
}

// Seconds for `rounds` translations of every text, the best of three.
double best(const std::vector<std::string>& texts, int rounds, std::size_t& written) {
  double fastest = 1e300;
  for (int attempt = 0; attempt < 3; ++attempt) {
    written = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
      for (const std::string& text : texts) {
        auto t = nilvo::translate_sql(text);
        written += t ? t->query.size() : t.error().message.size();
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    fastest = std::min(fastest, took.count());
  }
  return fastest;
}

}  // namespace

int main() {
  // Freed memory stays with the allocator, so repeated rounds time the translation, not the
  // kernel handing out fresh pages for a large statement each round.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<std::string> corpus;
  while (corpus.size() < 200) {
    for (const char* sql : kWritten) corpus.emplace_back(sql);
    const int n = static_cast<int>(corpus.size());
    corpus.push_back(in_list(10 + n));
    corpus.push_back(or_chain(5 + n / 4));
    corpus.push_back(select_list(5 + n / 2));
  }
  corpus.resize(200);
  std::size_t bytes = 0;
  for (const std::string& s : corpus) bytes += s.size();
  std::size_t written = 0;
  const double seconds = best(corpus, 20, written);
  std::printf("corpus: 200 statements, %zu bytes: %.1f us a statement, %.1f ns a byte\n", bytes,
              seconds / (20 * 200) * 1e6, seconds / (20.0 * static_cast<double>(bytes)) * 1e9);

  struct Shape {
    const char* name;
    std::string (*make)(int);
  };
  const Shape shapes[] = {{"IN list", in_list}, {"OR chain", or_chain}, {"select list", select_list}};
  for (const Shape& shape : shapes) {
    double first = 0;
    for (int n : {100, 1000, 10000}) {
      const std::vector<std::string> one{shape.make(n)};
      const int rounds = 200000 / n;
      const double per = best(one, rounds, written) / (static_cast<double>(rounds) * n) * 1e9;
      if (first == 0) first = per;
      std::printf("%-12s %7d elements: %7.1f ns an element (%.2fx the first)\n", shape.name, n, per, per / first);
    }
  }
  return written == 0;
}
