#pragma once

// The hand-written sources the syntax-tree tests parse, one per language,
// each with functions, a class or impl block, calls, comments and one
// deliberate syntax error.

#include <fstream>
#include <iterator>
#include <string>

namespace nilvo::syntax_tree_tests {

inline const std::string data_dir = NILVO_SOURCE_DIR "/nilvo-tree-sitter/tests/data/";

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace nilvo::syntax_tree_tests
