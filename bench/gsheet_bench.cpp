// One Google Sheets open against the fake service at the base address given:
// prints the seconds it took, the tables and rows it mounted and the cells
// it converted. bench/gsheet_open.py starts the service and runs this.

#include "nilvo-gsheet/src/adapter/adapter.hpp"
#include "nilvo-gsheet/src/fetch/fetch.hpp"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nilvo-gsheet-bench BASE SPREADSHEET_ID\n");
    return 2;
  }
  nilvo::replace_gsheet_api_base(argv[1]);
  const auto start = std::chrono::steady_clock::now();
  auto sheets = nilvo::open_gsheet_source(std::string("gsheet://") + argv[2]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!sheets) {
    std::fprintf(stderr, "%s\n", sheets.error().message().c_str());
    return 1;
  }
  std::uint64_t rows = 0;
  std::uint64_t cells = 0;
  const auto tables = (*sheets)->children(0);
  for (nilvo::NodeId table : tables) {
    const auto table_rows = (*sheets)->children(table);
    rows += table_rows.size();
    for (nilvo::NodeId row : table_rows) cells += (*sheets)->children(row).size();
  }
  std::printf("%.3f %zu %llu %llu\n", took.count(), tables.size(), static_cast<unsigned long long>(rows),
              static_cast<unsigned long long>(cells));
  return 0;
}
