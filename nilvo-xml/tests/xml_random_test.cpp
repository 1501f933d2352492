// Generated documents against what their generator meant: every node's name,
// parent, path, attributes and text, and the id index, over documents with
// references, CDATA, comments, instructions, every line-end form, names of all
// lengths and deep nesting. Each document lies in a block of exactly its size,
// so a scan that reads past the input is caught by the sanitizer; cut short at
// any byte, a document fails with one of the reader's own messages.

#include "nilvo-xml/src/tree/xml_tree.hpp"

#include "nilvo-base/src/files/files.hpp"
#include "nilvo-base/tests/files/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

// A document in a heap block of exactly its bytes.
class ExactText {
 public:
  explicit ExactText(std::string_view text) : size_(text.size()), bytes_(new char[text.size() == 0 ? 1 : text.size()]) {
    if (!text.empty()) std::memcpy(bytes_.get(), text.data(), text.size());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

struct Meant {
  std::string name;
  std::size_t parent = 0;
  std::string path;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::string text;
};

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {
    const std::size_t pool = pick(4) == 0 ? 600 : 3 + pick(20);
    for (std::size_t i = 0; i < pool; ++i) names_.push_back(make_name());
    // Names one byte apart, or one a prefix of another: a cache that compares
    // less than the whole name mixes them up.
    for (std::size_t i = 0, n = names_.size(); i < n; ++i) {
      std::string near = names_[i];
      if (pick(2) == 0 && near.size() > 1) {
        near[1 + pick(near.size() - 1)] = 'q';
      } else {
        near += pick(2) ? "q" : "";
        near.pop_back();
        if (near.empty()) near = "r";
      }
      names_.push_back(near);
    }
  }

  // The document, and by node id (0 the document node) what it holds.
  std::pair<std::string, std::vector<Meant>> document() {
    nodes_.assign(1, Meant{});
    ids_.clear();
    std::string out;
    if (pick(4) == 0) out += "\xEF\xBB\xBF";
    if (pick(2) == 0) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    for (std::size_t i = pick(3); i > 0; --i) out += misc();
    if (pick(5) == 0) out += "<!DOCTYPE r [<!ELEMENT r ANY><!-- ]> -->]>";
    for (std::size_t i = pick(3); i > 0; --i) out += misc();
    const std::size_t depth_budget = pick(6) == 0 ? 60 : 8;
    std::string text;
    element(out, 0, depth_budget, text);
    root_end_ = out.size();
    nodes_[0].text = nodes_[1].text;
    for (std::size_t i = pick(3); i > 0; --i) out += misc();
    return {out, nodes_};
  }

  const std::map<std::string, std::size_t>& ids() const { return ids_; }
  // The byte after the root element's last.
  std::size_t root_end() const { return root_end_; }

  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  std::string make_name() {
    static const char* const starts[] = {"a", "b", "item", "x", "_", "p:", "h:", "na\xC3\xAFve", "Z"};
    static const char tail[] = "abcdefghijklmnopqrstuvwxyz0123456789-._:";
    std::string name = starts[pick(std::size(starts))];
    // Lengths around the sixteen-byte blocks come often.
    static const std::size_t lengths[] = {0, 1, 2, 5, 7, 8, 9, 14, 15, 16, 17, 24, 40};
    const std::size_t want = lengths[pick(std::size(lengths))];
    while (name.size() < want) name += tail[pick(sizeof(tail) - 1)];
    return name;
  }

  std::string blank() {
    static const char* const blanks[] = {" ", "  ", "\n", "\r\n", "\t", "\r"};
    return blanks[pick(std::size(blanks))];
  }

  // A comment or an instruction: nothing of either is text.
  std::string markup() {
    return pick(2) ? "<!-- note -" + std::to_string(pick(100)) + " -->" : "<?pi data " + std::to_string(pick(100)) + "?>";
  }

  // Before and after the root: markup or blanks.
  std::string misc() { return pick(3) ? markup() : blank(); }

  // One piece of character data: the bytes written and the text they stand for.
  void piece(std::string& out, std::string& meant, bool in_value, char quote) {
    switch (pick(in_value ? 14 : 21)) {
      case 0: out += "&lt;", meant += "<"; return;
      case 1: out += "&amp;", meant += "&"; return;
      case 2: out += pick(2) ? "&gt;" : ">", meant += ">"; return;
      case 3: out += "&quot;", meant += "\""; return;
      case 4: out += "&apos;", meant += "'"; return;
      case 5: out += "&#233;", meant += "\xC3\xA9"; return;
      case 6: out += "&#x20AC;", meant += "\xE2\x82\xAC"; return;
      case 7: out += "&#13;", meant += "\r"; return;  // a reference is never a line end to fold
      case 8: out += "\xC2\xA0\xE2\x82\xAC", meant += "\xC2\xA0\xE2\x82\xAC"; return;  // lead bytes, no line end
      case 9: {
        const std::size_t n = pick(40);
        for (std::size_t i = 0; i < n; ++i) {
          const char c = "abcdefgh ijklmnop qrstuvwxyz.,;!?0123456789"[pick(43)];
          out += c, meant += c;
        }
        return;
      }
      // A value's literal tab and line ends are spaces, CR LF one.
      case 10: out += "\t", meant += in_value ? " " : "\t"; return;
      case 11: out += "\n", meant += in_value ? " " : "\n"; return;
      case 12:
        if (in_value) {
          out += "\r\n", meant += " ";
        } else {
          out += "\r\n", meant += "\n";
        }
        return;
      case 13:
        if (in_value) {
          out += quote == '"' ? "'" : "\"", meant += quote == '"' ? "'" : "\"";
        } else {
          out += "\r\xC2\x85", meant += "\n";
        }
        return;
      case 14: out += "\rx", meant += "\nx"; return;
      case 15: out += "\xC2\x85", meant += "\n"; return;
      case 16: out += "\xE2\x80\xA8", meant += "\n"; return;
      case 18:
      case 19: {
        // An indent, of every length the reader may keep apart from the text and
        // past it: a line end (maybe CR LF) and spaces or tabs, or spaces alone.
        const std::size_t n = pick(2) ? pick(8) : pick(140);
        const char pad = pick(3) == 0 ? '\t' : ' ';
        const bool line = pick(4) != 0;
        if (line) out += pick(4) == 0 ? "\r\n" : "\n", meant += "\n";
        out += std::string(n, line ? pad : ' ');
        meant += std::string(n, line ? pad : ' ');
        return;
      }
      default: {
        static const char* const bits[] = {"<", "&amp;", ">", "\r", "\n", "ab", "\xC2\x85", " ", "\xE2\x80\xA8", "]>"};
        std::string body;
        for (std::size_t n = pick(20); n > 0; --n) body += bits[pick(std::size(bits))];
        out += "<![CDATA[" + body + "]]>";
        // A section's line ends fold as the text's do: CR LF, CR U+0085, CR, U+0085 and U+2028 each one LF.
        for (std::size_t i = 0; i < body.size();) {
          const std::string_view rest = std::string_view(body).substr(i);
          std::size_t width = 0;
          for (std::string_view end : {"\r\n", "\r\xC2\x85", "\r", "\xC2\x85", "\xE2\x80\xA8"})
            if (rest.starts_with(end)) {
              width = end.size();
              break;
            }
          meant += width != 0 ? std::string_view("\n") : rest.substr(0, 1);
          i += width != 0 ? width : 1;
        }
        return;
      }
    }
  }

  // The element's own text goes to the end of its parent's too.
  void element(std::string& out, std::size_t parent, std::size_t depth_budget, std::string& parent_text) {
    const std::size_t id = nodes_.size();
    nodes_.push_back(Meant{});
    Meant node;
    node.name = names_[pick(names_.size())];
    node.parent = parent;
    out += "<" + node.name;
    std::vector<std::string> used;
    for (std::size_t a = pick(4); a > 0; --a) {
      std::string name = pick(6) == 0 ? std::string("id") : names_[pick(names_.size())];
      bool repeated = false;
      for (const std::string& u : used) repeated = repeated || u == name;
      if (repeated) continue;
      used.push_back(name);
      const char quote = pick(2) ? '"' : '\'';
      std::string written;
      std::string meant;
      if (name == "id") {
        meant = written = "k" + std::to_string(pick(30));
      } else {
        for (std::size_t n = pick(5); n > 0; --n) piece(written, meant, true, quote);
      }
      out += blank() + name + (pick(3) ? "=" : " = ") + quote + written + quote;
      node.attrs.emplace_back(name, meant);
      if (name == "id") ids_.emplace(meant, id);
    }
    if (pick(3) == 0) out += blank();
    const bool leaf = depth_budget == 0 || pick(3) == 0;
    if (leaf && pick(2) == 0) {
      out += "/>";
    } else {
      out += ">";
      std::map<std::string, std::size_t> seen;
      std::vector<std::size_t> children;
      const std::size_t parts = leaf ? pick(3) : 1 + pick(depth_budget > 10 ? 2 : 6);
      for (std::size_t p = 0; p < parts; ++p) {
        const std::size_t what = pick(leaf ? 3 : 6);
        if (what == 0) {
          out += markup();
        } else if (what < 3) {
          piece(out, node.text, false, '"');
        } else {
          children.push_back(nodes_.size());
          element(out, id, depth_budget - 1, node.text);
        }
      }
      out += "</" + node.name + (pick(4) == 0 ? blank() : "") + ">";
      for (std::size_t child : children) ++seen[nodes_[child].name];
      std::map<std::string, std::size_t> place;
      for (std::size_t child : children) {
        const std::string& name = nodes_[child].name;
        nodes_[child].path = name + (seen[name] > 1 ? "[" + std::to_string(++place[name]) + "]" : "");
      }
    }
    parent_text += node.text;
    nodes_[id] = std::move(node);
  }

  std::mt19937 rng_;
  std::vector<std::string> names_;
  std::vector<Meant> nodes_;
  std::map<std::string, std::size_t> ids_;  // the first element of each id
  std::size_t root_end_ = 0;
};

// Paths from the names the generator gave each node within its parent.
void join_paths(std::vector<Meant>& nodes) {
  if (nodes.size() > 1) nodes[1].path = nodes[1].name;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    if (i > 1) nodes[i].path = nodes[nodes[i].parent].path + "/" + nodes[i].path;
  }
  for (std::size_t i = 1; i < nodes.size(); ++i) nodes[i].path.insert(0, "/");
  nodes[0].path = "/";
}

void expect_tree(const XmlTree& tree, const std::vector<Meant>& nodes, const std::map<std::string, std::size_t>& ids,
                 const std::string& doc) {
  ASSERT_EQ(tree.nodes.size(), nodes.size()) << doc;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Meant& m = nodes[i];
    const XmlNode got = tree.nodes[i];
    EXPECT_EQ(xml_node_text(tree, i), m.text) << "node " << i << " of " << doc;
    // Viewed in place where the buffer holds it whole.
    if (const auto view = xml_node_text_view(tree, i)) EXPECT_EQ(*view, m.text) << "node " << i << " of " << doc;
    EXPECT_EQ(xml_node_path(tree, i), m.path) << "node " << i << " of " << doc;
    if (i == 0) continue;
    EXPECT_EQ(xml_node_name(tree, i).value_or("?"), m.name) << "node " << i << " of " << doc;
    EXPECT_EQ(got.parent.value_or(99999), m.parent) << "node " << i << " of " << doc;
    ASSERT_EQ(got.attrs.size(), m.attrs.size()) << "node " << i << " of " << doc;
    for (std::size_t a = 0; a < m.attrs.size(); ++a) {
      EXPECT_EQ(tree.names.names[got.attrs[a].name], m.attrs[a].first) << "node " << i << " of " << doc;
      EXPECT_EQ(got.attrs[a].value, m.attrs[a].second) << "node " << i << " of " << doc;
    }
  }
  EXPECT_EQ(tree.ids.size(), ids.size()) << doc;
  for (const auto& [id, node] : ids) {
    const auto found = tree.ids.find(id);
    ASSERT_TRUE(found.has_value()) << id;
    EXPECT_EQ(found->second, node) << id;
  }
}

TEST(XmlRandom, GeneratedDocumentsReadAsMeant) {
  std::size_t put_together = 0;
  std::size_t viewed = 0;
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    Generator generator(seed);
    auto [doc, nodes] = generator.document();
    join_paths(nodes);
    const ExactText exact(doc);
    auto tree = parse_xml_tree(exact.view());
    ASSERT_TRUE(tree.has_value()) << "seed " << seed << ": " << tree.error().message() << "\n" << doc;
    expect_tree(*tree, nodes, generator.ids(), doc);
    if (HasFailure()) return;
    for (NodeId node = 0; node < tree->nodes.size(); ++node) ++(xml_node_text_view(*tree, node) ? viewed : put_together);
  }
  // Both ways of reading a text were met.
  EXPECT_GT(put_together, 100u);
  EXPECT_GT(viewed, 100u);
}

// Cut before its root element ends, a document fails with one of the reader's
// messages, and nothing is read past the cut.
TEST(XmlRandom, DocumentsCutShortFail) {
  const std::string_view known[] = {"unclosed element '<", "syntax error: ", "invalid character or entity reference",
                                    "ill-formed document: ", "error while parsing attribute: ", "no root element",
                                    "unknown entity reference"};
  for (std::uint32_t seed = 1000; seed < 1060; ++seed) {
    Generator generator(seed);
    const std::string doc = generator.document().first;
    for (std::size_t cut = 0; cut < generator.root_end(); cut += 1 + generator.pick(7)) {
      const ExactText exact(std::string_view(doc).substr(0, cut));
      auto tree = parse_xml_tree(exact.view());
      ASSERT_FALSE(tree.has_value()) << "cut " << cut << " of " << doc;
      const std::string message = tree.error().message();
      bool ok = false;
      for (std::string_view k : known) ok = ok || message.starts_with(k);
      EXPECT_TRUE(ok) << message << " at cut " << cut << " of " << doc;
    }
  }
}

class XmlRandomStepwise : public testing::ScratchDirectoryTest {};

// Read from files 64 bytes at a time, so tokens of every kind fall across step edges:
// every generated document gives the tree meant, and every cut one the message the
// whole text gives.
TEST_F(XmlRandomStepwise, DocumentsReadStepByStepReadAsWhole) {
  const HeldReading stepwise{.stepwise = true, .step = 64};
  std::size_t stepped = 0;
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    Generator generator(seed);
    auto [doc, nodes] = generator.document();
    join_paths(nodes);
    write("doc.xml", doc);
    auto held = hold_file_text("doc.xml", stepwise);
    ASSERT_TRUE(held.has_value());
    stepped += !held->complete();
    auto tree = parse_xml_tree(held->text(), &*held);
    ASSERT_TRUE(tree.has_value()) << "seed " << seed << ": " << tree.error().message() << "\n" << doc;
    expect_tree(*tree, nodes, generator.ids(), doc);
    if (HasFailure()) return;
  }
  EXPECT_GT(stepped, 100u);
  for (std::uint32_t seed = 1000; seed < 1060; ++seed) {
    Generator generator(seed);
    const std::string doc = generator.document().first;
    for (std::size_t cut = 0; cut < generator.root_end(); cut += 1 + generator.pick(4001)) {
      write("cut.xml", doc.substr(0, cut));
      auto held = hold_file_text("cut.xml", stepwise);
      ASSERT_TRUE(held.has_value());
      auto tree = parse_xml_tree(held->text(), &*held);
      auto plain = parse_xml_tree(std::string_view(doc).substr(0, cut));
      ASSERT_FALSE(tree.has_value()) << "cut " << cut << " of " << doc;
      ASSERT_FALSE(plain.has_value());
      EXPECT_EQ(tree.error().message(), plain.error().message()) << "cut " << cut;
    }
  }
}

}  // namespace
}  // namespace nilvo
