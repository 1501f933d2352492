/*
 * Builds bench input in memory: source_text picks a generator by extension, and sizes_in_mb reads
 * the sizes to run. Each generator starts from a fixed header and appends whole blocks numbered
 * from 0, so the result depends on the size alone, and a shorter text is a prefix of a longer one
 * in the same language. They share no state.
 */
#pragma once

// Generated Python, C, JavaScript and Rust sources of a given size for the syntax-tree benches:
// classes or structs, functions, loops, calls and comments, each repeated
// with fresh names until the text is long enough.

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::bench {

inline std::string python_source(std::size_t bytes) {
  std::string text = "import math\n\n";
  // The length is checked before each block and no block is cut, so the text ends on a complete
  // definition and can pass the requested size by less than one block. For 13 bytes or fewer only
  // the header comes back.
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    const std::string id = std::to_string(n);
    text += "class Shape" + id + ":\n    def area(self, r):\n        # the area of a circle\n"
            "        return math.pi * r ** 2 + len([x for x in range(" + id + ") if x % 3])\n\n"
            "def describe" + id + "(shape):\n    return \"area %.2f\" % shape.area(" + id + ")\n\n";
  }
  return text;
}

inline std::string c_source(std::size_t bytes) {
  std::string text = "#include <stdio.h>\n\n";
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    const std::string id = std::to_string(n);
    // The doubled backslash in the printf format keeps \n as two characters in the generated C; a
    // real line break there would split its string literal.
    text += "struct point" + id + " { int x; int y; };\n"
            "static int sum" + id + "(const int *v, int n) {\n    int s = 0;\n"
            "    for (int i = 0; i < n; ++i) { if (v[i] > " + id + ") s += v[i] * 2; }\n"
            "    printf(\"%d\\n\", s); /* the total */\n    return s;\n}\n\n";
  }
  return text;
}

inline std::string javascript_source(std::size_t bytes) {
  std::string text = "import { log } from './log.js';\n\n";
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    const std::string id = std::to_string(n);
    text += "/** A shape. */\nclass Shape" + id + " {\n  area(r) {\n    // the area of a circle\n"
            "    return Math.PI * r * r + [1, 2].filter((x) => x % 3).length;\n  }\n}\n"
            "const describe" + id + " = (shape) => {\n  for (const k of [" + id + "]) { if (k) log(k); }\n"
            "  return new Shape" + id + "().area(" + id + ");\n};\n\n";
  }
  return text;
}

inline std::string rust_source(std::size_t bytes) {
  std::string text = "use std::fmt;\n\n";
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    const std::string id = std::to_string(n);
    // The ".0" after the number makes a float literal, since new takes an f64: block 7 calls
    // Shape7::new(7.0).
    text += "/// A shape.\n#[derive(Debug)]\npub struct Shape" + id + " { r: f64 }\n\n"
            "impl Shape" + id + " {\n    pub fn new(r: f64) -> Self { Shape" + id + " { r } }\n"
            "    pub fn area(&self) -> f64 {\n        // the area of a circle\n"
            "        let square = |x: f64| x * x;\n        for i in 0.." + id + " { if i % 3 == 0 { println!(\"{}\", i); } }\n"
            "        std::f64::consts::PI * square(self.r)\n    }\n}\n\n"
            "fn describe" + id + "() -> f64 { Shape" + id + "::new(" + id + ".0).area() }\n\n";
  }
  return text;
}

// "py", "c", "js" or "rs".
inline std::string source_text(std::string_view extension, std::size_t bytes) {
  if (extension == "py") return python_source(bytes);
  if (extension == "js") return javascript_source(bytes);
  if (extension == "rs") return rust_source(bytes);
  // Any other extension, not just "c", ends up here.
  return c_source(bytes);
}

// The sizes in MB named on the command line, else 1, 10 and 100.
inline std::vector<std::size_t> sizes_in_mb(int argc, char** argv) {
  if (argc <= 1) return {1, 10, 100};
  std::vector<std::size_t> sizes;
  // Numbers are kept unscaled, so the caller turns them into bytes. An argument that does not
  // start with a number becomes 0.
  for (int at = 1; at < argc; ++at) sizes.push_back(std::strtoull(argv[at], nullptr, 10));
  return sizes;
}

}  // namespace nilvo::bench
