// TOML text into the document model, through toml11 with a table type of our
// own that keeps keys in the order the document first wrote them.

#include "nilvo-json/src/decode/structured.hpp"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <list>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <toml.hpp>

namespace nilvo {

namespace {

// The map interface toml11 uses, over a list in insertion order with a hash
// index. List nodes never move, so the index's iterators stay valid.
template <typename Key, typename Mapped>
class OrderedTable {
 public:
  using key_type = Key;
  using mapped_type = Mapped;
  using value_type = std::pair<const Key, Mapped>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = typename std::list<value_type>::iterator;
  using const_iterator = typename std::list<value_type>::const_iterator;

  OrderedTable() = default;
  OrderedTable(const OrderedTable& other) { insert(other.begin(), other.end()); }
  OrderedTable(OrderedTable&& other) noexcept = default;
  template <typename It>
  OrderedTable(It first, It last) {
    insert(first, last);
  }
  OrderedTable(std::initializer_list<value_type> items) { insert(items.begin(), items.end()); }
  OrderedTable& operator=(const OrderedTable& other) {
    if (this != &other) {
      OrderedTable copy(other);
      swap(copy);
    }
    return *this;
  }
  OrderedTable& operator=(OrderedTable&& other) noexcept = default;

  void swap(OrderedTable& other) noexcept {
    items_.swap(other.items_);
    index_.swap(other.index_);
  }

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.cbegin(); }
  const_iterator cend() const noexcept { return items_.cend(); }
  size_type size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  void clear() noexcept {
    index_.clear();
    items_.clear();
  }

  size_type count(const Key& k) const { return index_.count(k); }
  bool contains(const Key& k) const { return index_.count(k) != 0; }
  iterator find(const Key& k) {
    auto it = index_.find(k);
    return it == index_.end() ? items_.end() : it->second;
  }
  const_iterator find(const Key& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? items_.cend() : const_iterator(it->second);
  }
  Mapped& at(const Key& k) {
    auto it = index_.find(k);
    if (it == index_.end()) throw std::out_of_range("key not found");
    return it->second->second;
  }
  const Mapped& at(const Key& k) const {
    auto it = index_.find(k);
    if (it == index_.end()) throw std::out_of_range("key not found");
    return it->second->second;
  }
  Mapped& operator[](const Key& k) {
    auto it = index_.find(k);
    if (it != index_.end()) return it->second->second;
    return emplace(k, Mapped()).first->second;
  }

  template <typename... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    items_.emplace_back(std::forward<Args>(args)...);
    auto last = std::prev(items_.end());
    auto [slot, inserted] = index_.try_emplace(last->first, last);
    if (!inserted) {
      items_.pop_back();
      return {slot->second, false};
    }
    return {last, true};
  }
  std::pair<iterator, bool> insert(const value_type& kv) { return emplace(kv); }
  std::pair<iterator, bool> insert(value_type&& kv) { return emplace(std::move(kv)); }
  template <typename P>
  std::pair<iterator, bool> insert(P&& kv) {
    return emplace(std::forward<P>(kv));
  }
  template <typename It>
  void insert(It first, It last) {
    for (; first != last; ++first) emplace(*first);
  }

  size_type erase(const Key& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return 0;
    items_.erase(it->second);
    index_.erase(it);
    return 1;
  }
  iterator erase(const_iterator pos) {
    index_.erase(pos->first);
    return items_.erase(pos);
  }

  friend bool operator==(const OrderedTable& a, const OrderedTable& b) {
    if (a.size() != b.size()) return false;
    for (const auto& kv : a) {
      auto it = b.find(kv.first);
      if (it == b.end() || !(it->second == kv.second)) return false;
    }
    return true;
  }
  friend bool operator!=(const OrderedTable& a, const OrderedTable& b) { return !(a == b); }

 private:
  std::list<value_type> items_;
  std::unordered_map<Key, iterator> index_;
};

using TomlValue = toml::basic_value<toml::discard_comments, OrderedTable, std::vector>;

// Beyond this estimated nesting toml11 is not run at all: it recurses while
// parsing, copying and destroying. The estimate may count a level twice (a
// header component could be an array of tables, a dotted key's last part is
// counted again by its bracket), so it is about twice the real limit; the
// exact limit is applied while converting.
constexpr std::size_t kTomlEstimateLimit = 2 * kMaxDocumentDepth + 8;

// An upper bound on how deep toml11 would nest the document, by a light scan
// of brackets, braces and dotted keys that skips strings and comments. It
// does not validate anything. None when the text is plainly too deep.
class TomlDepthScan {
 public:
  explicit TomlDepthScan(std::string_view text) : s_(text) {}

  bool within_limits() {
    begin_statement();
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '#') {
        skip_to_line_end();
        continue;
      }
      if (c == '"' || c == '\'') {
        statement_start_ = false;
        skip_string(c);
        continue;
      }
      if (c == '\n') {
        ++i_;
        if (open_.empty()) begin_statement();
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
        continue;
      }
      const bool first_of_statement = statement_start_;
      statement_start_ = false;
      if (c == '[' && open_.empty() && first_of_statement) {
        if (!scan_header()) return false;
        continue;
      }
      ++i_;
      switch (c) {
        case '.':
          if (in_key_) {
            ++key_parts_;
            if (!note(base_ + key_parts_)) return false;
          }
          break;
        case '=':
          if (in_key_) {
            in_key_ = false;
            value_depth_ = base_ + key_parts_;
          }
          break;
        case '[':
        case '{': {
          open_.push_back(Open{c, base_, value_depth_});
          // Each open bracket is at least one real level below the root.
          if (open_.size() >= kMaxDocumentDepth) return false;
          if (!note(value_depth_)) return false;
          if (c == '[') {
            value_depth_ += 1;
            in_key_ = false;
          } else {
            base_ = value_depth_;
            in_key_ = true;
            key_parts_ = 1;
          }
          break;
        }
        case ']':
        case '}':
          if (!open_.empty()) {
            base_ = open_.back().base;
            value_depth_ = open_.back().value_depth;
            open_.pop_back();
            in_key_ = false;
          }
          break;
        case ',':
          if (!open_.empty() && open_.back().bracket == '{') {
            in_key_ = true;
            key_parts_ = 1;
          }
          break;
        default:
          break;
      }
    }
    return true;
  }

 private:
  struct Open {
    char bracket;
    std::size_t base;
    std::size_t value_depth;
  };

  bool note(std::size_t depth) {
    return depth <= kTomlEstimateLimit;
  }

  void begin_statement() {
    statement_start_ = true;
    in_key_ = true;
    key_parts_ = 1;
    base_ = header_depth_;
    value_depth_ = header_depth_;
  }

  void skip_to_line_end() {
    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
  }

  // A string of any of the four kinds, from its opening quote.
  void skip_string(char quote) {
    const bool multi = s_.substr(i_, 3) == std::string_view(quote == '"' ? "\"\"\"" : "'''");
    i_ += multi ? 3 : 1;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\\' && quote == '"') {
        i_ += 2;
        continue;
      }
      if (!multi && c == '\n') return;  // unterminated; toml11 refuses it
      if (c == quote) {
        if (!multi) {
          ++i_;
          return;
        }
        if (s_.substr(i_, 3) == std::string_view(quote == '"' ? "\"\"\"" : "'''")) {
          i_ += 3;
          // Up to two more quotes may belong to the content.
          while (i_ < s_.size() && s_[i_] == quote) ++i_;
          return;
        }
      }
      ++i_;
    }
  }

  // `[a.b]` or `[[a.b]]`: every part may stand for two levels (an array of
  // tables and its last table).
  bool scan_header() {
    std::size_t parts = 1;
    ++i_;
    while (i_ < s_.size() && s_[i_] != ']' && s_[i_] != '\n') {
      const char c = s_[i_];
      if (c == '"' || c == '\'') {
        skip_string(c);
        continue;
      }
      if (c == '.') ++parts;
      ++i_;
    }
    while (i_ < s_.size() && s_[i_] == ']') ++i_;
    header_depth_ = 1 + 2 * parts;
    if (!note(header_depth_)) return false;
    base_ = header_depth_;
    value_depth_ = header_depth_;
    in_key_ = false;
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<Open> open_;
  std::size_t header_depth_ = 1;
  std::size_t base_ = 1;
  std::size_t value_depth_ = 1;
  std::size_t key_parts_ = 1;
  bool in_key_ = true;
  bool statement_start_ = true;
};

std::string source_text(const TomlValue& v) {
  const auto* region = toml::detail::get_region(v);
  return region != nullptr && region->is_ok() ? region->str() : std::string();
}

// toml11 reads numbers through a stream that saturates on overflow. A value
// at a limit is checked against its written text: an integer beyond 64 bits
// is an error (TOML demands it), a float beyond the double range is infinite.
enum class NumberCheck { Exact, Overflow };

NumberCheck check_integer(const TomlValue& v) {
  std::string text = source_text(v);
  std::erase(text, '_');
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0') {
    if (digits[1] == 'x') base = 16;
    if (digits[1] == 'o') base = 8;
    if (digits[1] == 'b') base = 2;
    if (base != 10) digits.remove_prefix(2);
  }
  std::uint64_t u = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return NumberCheck::Overflow;
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  return u <= limit ? NumberCheck::Exact : NumberCheck::Overflow;
}

NumberCheck check_float(const TomlValue& v) {
  std::string text = source_text(v);
  std::erase(text, '_');
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  double x = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), x);
  (void)end;
  return ec == std::errc::result_out_of_range ? NumberCheck::Overflow : NumberCheck::Exact;
}

std::string date_time_text(const TomlValue& v) {
  if (std::string text = source_text(v); !text.empty()) return text;
  std::ostringstream out;
  switch (v.type()) {
    case toml::value_t::offset_datetime:
      out << v.as_offset_datetime();
      break;
    case toml::value_t::local_datetime:
      out << v.as_local_datetime();
      break;
    case toml::value_t::local_date:
      out << v.as_local_date();
      break;
    default:
      out << v.as_local_time();
      break;
  }
  return out.str();
}

// None for a number that toml11 read wrongly.
std::optional<Document> toml_scalar(const TomlValue& v) {
  switch (v.type()) {
    case toml::value_t::boolean:
      return Document::boolean(v.as_boolean());
    case toml::value_t::integer: {
      const std::int64_t n = v.as_integer();
      if ((n == std::numeric_limits<std::int64_t>::max() || n == std::numeric_limits<std::int64_t>::min()) &&
          check_integer(v) == NumberCheck::Overflow) {
        return std::nullopt;
      }
      return Document::integer(n);
    }
    case toml::value_t::floating: {
      const double x = v.as_floating();
      if (std::fabs(x) == std::numeric_limits<double>::max() && check_float(v) == NumberCheck::Overflow) {
        return Document::null();
      }
      return std::isfinite(x) ? Document::real(x) : Document::null();
    }
    case toml::value_t::string:
      return Document::string(v.as_string().str);
    case toml::value_t::offset_datetime:
    case toml::value_t::local_datetime:
    case toml::value_t::local_date:
    case toml::value_t::local_time:
      return Document::date_time(date_time_text(v));
    default:
      return Document::null();
  }
}

bool is_toml_container(const TomlValue& v) { return v.is_array() || v.is_table(); }

// One open array or table during the conversion.
struct TomlFrame {
  explicit TomlFrame(const TomlValue* s) : source(s) {}
  const TomlValue* source;
  std::size_t next_item = 0;
  OrderedTable<toml::key, TomlValue>::const_iterator next_member{};
  DocumentArray items;
  DocumentObject members;
};

std::optional<Document> toml_to_document(const TomlValue& root) {
  std::vector<TomlFrame> stack;
  auto open = [&stack](const TomlValue& v) {
    TomlFrame f(&v);
    if (v.is_table()) f.next_member = v.as_table().begin();
    stack.push_back(std::move(f));
  };
  open(root);
  while (true) {
    if (stack.size() > kMaxDocumentDepth) return std::nullopt;
    TomlFrame& top = stack.back();
    const TomlValue* child = nullptr;
    if (top.source->is_array()) {
      if (top.next_item < top.source->as_array().size()) child = &top.source->as_array()[top.next_item++];
    } else if (top.next_member != top.source->as_table().end()) {
      child = &top.next_member->second;
      top.members.push_back(DocumentMember{top.next_member->first, Document()});
      ++top.next_member;
    }
    if (child != nullptr) {
      if (is_toml_container(*child)) {
        open(*child);
        continue;
      }
      std::optional<Document> scalar = toml_scalar(*child);
      if (!scalar) return std::nullopt;
      if (top.source->is_array()) {
        top.items.push_back(std::move(*scalar));
      } else {
        top.members.back().value = std::move(*scalar);
      }
      continue;
    }
    Document done =
        top.source->is_array() ? Document::array(std::move(top.items)) : Document::object(std::move(top.members));
    stack.pop_back();
    if (stack.empty()) return done;
    TomlFrame& parent = stack.back();
    if (parent.source->is_array()) {
      parent.items.push_back(std::move(done));
    } else {
      parent.members.back().value = std::move(done);
    }
  }
}

}  // namespace

namespace {

// The reader's own message: the first line of its report, without its tag.
std::string reader_message(const char* what) {
  std::string_view text(what);
  text = text.substr(0, text.find('\n'));
  constexpr std::string_view tag = "[error] ";
  if (text.substr(0, tag.size()) == tag) text.remove_prefix(tag.size());
  return std::string(text);
}

}  // namespace

std::expected<Document, std::string> read_toml_document_reporting(std::string_view text) {
  if (!TomlDepthScan(text).within_limits()) {
    return std::unexpected(std::string("TOML parse error: the document nests more than 127 levels deep"));
  }
  try {
    std::istringstream in{std::string(text)};
    const TomlValue root = toml::parse<toml::discard_comments, OrderedTable, std::vector>(in, "toml");
    std::optional<Document> document = toml_to_document(root);
    if (!document) return std::unexpected(std::string("TOML parse error: the document nests more than 127 levels deep"));
    return std::move(*document);
  } catch (const toml::exception& e) {
    // toml11 reports every parse error by throwing; none of it may escape.
    const toml::source_location& at = e.location();
    return std::unexpected("TOML parse error at line " + std::to_string(at.line()) + ", column " +
                           std::to_string(at.column()) + "\n" + at.line_str() + "\n" + reader_message(e.what()));
  } catch (const std::exception& e) {
    return std::unexpected(std::string("TOML parse error: ") + e.what());
  } catch (...) {
    return std::unexpected(std::string("TOML parse error: the document could not be read"));
  }
}

std::optional<Document> read_toml_document(std::string_view text) {
  std::expected<Document, std::string> document = read_toml_document_reporting(text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

std::optional<Value> parse_toml_value(std::string_view text) {
  std::optional<Document> doc = read_toml_document(text);
  if (!doc) return std::nullopt;
  return document_to_value(*doc, true);
}

}  // namespace nilvo
