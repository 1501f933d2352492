#pragma once

// The fixtures the PDF tests read (written by tests/data/make.py with
// reportlab and the qpdf tool), and small hand-made files with a correct
// cross-reference table for the shapes no tool writes.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nilvo::testing {

inline std::string pdf_fixture(const std::string& name) {
  std::ifstream in(std::string(NILVO_SOURCE_DIR) + "/nilvo-pdf/tests/data/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Objects 1, 2, … with the given bodies and a trailer dictionary's inner text.
inline std::string hand_pdf(const std::vector<std::string>& bodies, const std::string& trailer) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string digits = std::to_string(offset);
    out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  out += "trailer\n<< " + trailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace nilvo::testing
