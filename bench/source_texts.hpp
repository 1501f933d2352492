#pragma once

// Generated Python and C sources of a given size for the syntax-tree benches:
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
    text += "struct point" + id + " { int x; int y; };\n"
            "static int sum" + id + "(const int *v, int n) {\n    int s = 0;\n"
            "    for (int i = 0; i < n; ++i) { if (v[i] > " + id + ") s += v[i] * 2; }\n"
            "    printf(\"%d\\n\", s); /* the total */\n    return s;\n}\n\n";
  }
  return text;
}

// "py" or "c".
inline std::string source_text(std::string_view extension, std::size_t bytes) {
  return extension == "py" ? python_source(bytes) : c_source(bytes);
}

// The sizes in MB named on the command line, else 1, 10 and 100.
inline std::vector<std::size_t> sizes_in_mb(int argc, char** argv) {
  if (argc <= 1) return {1, 10, 100};
  std::vector<std::size_t> sizes;
  for (int at = 1; at < argc; ++at) sizes.push_back(std::strtoull(argv[at], nullptr, 10));
  return sizes;
}

}  // namespace nilvo::bench
