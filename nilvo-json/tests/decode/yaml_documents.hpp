#pragma once

// Comparing two documents: numbers by value (an integer 3 equals a float 3.0),
// members in order. Empty when they agree, else the path of the first difference.

#include "nilvo-base/src/value/value.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nilvo {

inline std::string whole_file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool document_number(const Document& d, long double& out) {
  switch (d.kind()) {
    case DocumentKind::Integer:
      out = static_cast<long double>(d.as_int());
      return true;
    case DocumentKind::Unsigned:
      out = static_cast<long double>(d.as_uint());
      return true;
    case DocumentKind::Float:
      out = d.as_float();
      return true;
    default:
      return false;
  }
}

inline std::string document_difference(const Document& a, const Document& b) {
  struct Pair {
    const Document* a;
    const Document* b;
    std::string path;
  };
  std::vector<Pair> todo{{&a, &b, "/"}};
  while (!todo.empty()) {
    const Pair p = todo.back();
    todo.pop_back();
    long double x = 0;
    long double y = 0;
    if (document_number(*p.a, x) && document_number(*p.b, y)) {
      if (x != y) return p.path + ": numbers differ";
      continue;
    }
    if (p.a->kind() != p.b->kind()) return p.path + ": kinds differ";
    switch (p.a->kind()) {
      case DocumentKind::Boolean:
        if (p.a->as_bool() != p.b->as_bool()) return p.path + ": booleans differ";
        break;
      case DocumentKind::String:
        if (p.a->as_string() != p.b->as_string())
          return p.path + ": \"" + std::string(p.a->as_string()) + "\" against \"" + std::string(p.b->as_string()) + "\"";
        break;
      case DocumentKind::Array: {
        if (p.a->as_array().size() != p.b->as_array().size()) return p.path + ": lengths differ";
        for (std::size_t i = 0; i < p.a->as_array().size(); ++i)
          todo.push_back({&p.a->as_array()[i], &p.b->as_array()[i], p.path + std::to_string(i) + "/"});
        break;
      }
      case DocumentKind::Object: {
        if (p.a->as_object().size() != p.b->as_object().size()) return p.path + ": member counts differ";
        for (std::size_t i = 0; i < p.a->as_object().size(); ++i) {
          const DocumentMember& m = p.a->as_object()[i];
          const DocumentMember& n = p.b->as_object()[i];
          if (m.name.view() != n.name.view())
            return p.path + ": member \"" + std::string(m.name.view()) + "\" against \"" + std::string(n.name.view()) + "\"";
          todo.push_back({&m.value, &n.value, p.path + std::string(m.name.view()) + "/"});
        }
        break;
      }
      default:
        break;
    }
  }
  return "";
}

}  // namespace nilvo
