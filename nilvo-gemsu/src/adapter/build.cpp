// Opening: the text parsed, its definition loaded, the document made
// canonical, and the tree flattened into the node table in one walk that
// writes every node's text into one buffer as it goes.

#include "nilvo-gemsu/src/adapter/adapter.hpp"

#include "gemsu/src/kanonizo/kanonizo.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <limits>
#include <map>
#include <memory>
#include <type_traits>

namespace nilvo {

namespace {

using gemsu::Dialektos;
using gemsu::GemsuBlock;
using gemsu::GemsuDocument;
using gemsu::GemsuError;
using gemsu::GemsuErrorKind;
using gemsu::GemsuInline;
using gemsu::InlineList;
using gemsu::Taxis;

using GemsuKeyIndex = std::unordered_map<std::string, NodeId, KeyedTextHash, std::equal_to<>>;

// Writes the non-empty ones of a run of items, one "\n" between two: an item
// that wrote nothing leaves no separator behind.
class GemsuJoiner {
 public:
  // The run starts where the buffer ends now, so a joiner made inside another's open item begins
  // after the separator that item received. Each joiner keeps its own mark, which lets runs nest.
  explicit GemsuJoiner(std::string& buffer) : buffer_(buffer), start_(buffer.size()) {}

  // Before an item: the separator, when one came before; the item's start.
  std::size_t open() {
    // Taken ahead of the separator, so that close can cut back to it. Items "a", "" and "b" give
    // "a", then "a\n" cut back to "a", then "a\nb".
    mark_ = buffer_.size();
    if (any_) buffer_ += '\n';
    return buffer_.size();
  }
  // After it: an empty item takes its separator back. Whether it wrote any.
  bool close(std::size_t item_start) {
    if (buffer_.size() == item_start) {
      buffer_.resize(mark_);
      return false;
    }
    // Set only by an item that wrote something, so empty items at the front bring no separator and
    // the first text sits exactly at start_.
    any_ = true;
    return true;
  }
  // Where the run started: the whole run is [start, end of buffer).
  std::size_t start() const noexcept { return start_; }

 private:
  std::string& buffer_;
  std::size_t start_;
  std::size_t mark_ = 0;
  bool any_ = false;
};

// Serves one document. The walk writes node texts straight into the table's buffer and attribute
// texts into side_; finish then joins the two, and resolve_references links the nodes. Until
// finish has run, text, lemma and hypograph slices count from the table's buffer, while name,
// symbol, onym, param, scheme, value and genos slices count from side_, so main_text and side_text
// are not interchangeable.
class GemsuTreeBuilder {
 public:
  GemsuTreeBuilder(GemsuAdapter::Table& table, std::string_view directory) : t_(table), directory_(directory) {}

  std::expected<void, GemsuError> run(const GemsuDocument& document, const Dialektos& definition);

 private:

  // ------------------------------------------------------------ texts

  GemsuSlice main_slice(std::size_t start) {
    // An empty text gives the zero slice instead of one at start: the joiner may take a separator
    // back afterwards, which would leave start beyond the buffer's end. The narrowing below can
    // lose bits only in a document that run then rejects by its total size.
    const std::size_t length = t_.buffer.size() - start;
    if (length == 0) return {};
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length)};
  }
  // An attribute text, written to the side buffer (moved behind the main
  // text when the walk ends).
  GemsuSlice side(std::string_view text) {
    // Nothing is written for an empty text, and finish leaves zero-length slices unshifted.
    // Whether a field is present but empty, or absent, is told by the node's field bits and not by
    // the slice.
    if (text.empty()) return {};
    GemsuSlice s{static_cast<std::uint32_t>(side_.size()), static_cast<std::uint32_t>(text.size())};
    side_.append(text);
    return s;
  }
  // A text many nodes share (names, labels, symbols): written once.
  GemsuSlice interned(std::string_view text) {
    // The slices cached here count from side_. Finish shifts the copies held by nodes, genoses and
    // references but not these, so nothing may be interned after it.
    if (auto found = interned_.find(text); found != interned_.end()) return found->second;
    const GemsuSlice s = side(text);
    interned_.emplace(std::string(text), s);
    return s;
  }
  std::string_view side_text(GemsuSlice s) const { return std::string_view(side_).substr(s.offset, s.length); }
  std::string_view main_text(GemsuSlice s) const {
    return s.length == 0 ? std::string_view{} : std::string_view(t_.buffer).substr(s.offset, s.length);
  }

  // ------------------------------------------------------------ nodes

  // Appends the node under `parent`; registers its onym when it is the first.
  NodeId push_gemsu_node(NodeId parent, GemsuNode node) {
    // The id is the node's index. Since a parent is pushed before its content is walked, ids come
    // out in pre-order and a parent's id is always lower than its children's.
    const NodeId id = t_.nodes.size();
    node.parent = parent;
    node.fields |= GemsuNode::has_parent;
    // The onym has to be set before the push, or the node is not indexed. The key is a copy of the
    // text, so it stays good when side_ is moved, and a later node with the same onym does not
    // displace the first.
    if (node.has(GemsuNode::has_onym)) t_.onym_index.try_emplace(std::string(side_text(node.onym)), id);
    t_.nodes.push_back(node);
    return id;
  }
  // The reference lasts only until the next push, which may reallocate the vector. That is why the
  // walk carries ids and asks again after walking content.
  GemsuNode& at(NodeId id) { return t_.nodes[id]; }

  // Leaves the field bits at zero. Used directly only for the root, which therefore has neither
  // parent nor name.
  static GemsuNode made(GemsuNodeKind kind) {
    GemsuNode node;
    node.kind = kind;
    return node;
  }
  GemsuNode named(GemsuNodeKind kind, std::string_view name) {
    GemsuNode node = made(kind);
    node.name = interned(name);
    node.fields |= GemsuNode::has_name;
    return node;
  }
  // A node of a core form with its episim's onym and genoses.
  GemsuNode with_episim(GemsuNodeKind kind, std::string_view name, const gemsu::Episim& episim) {
    GemsuNode node = named(kind, name);
    set_onym(node, episim.onym);
    set_genoses(node, episim.genoses);
    return node;
  }
  // A verbatim block or inline: its text as written.
  void push_verbatim(NodeId parent, const std::string& text, const gemsu::Episim& episim) {
    const NodeId id = push_gemsu_node(parent, with_episim(GemsuNodeKind::verbatim, "verbatim", episim));
    const std::size_t start = t_.buffer.size();
    t_.buffer += text;
    close_text(id, start);
  }
  // An axioma reference, block or inline: strict, labelled "axioma".
  void push_axioma_ref(NodeId parent, const std::string& name) {
    GemsuNode node = named(GemsuNodeKind::axioma_ref, "axioma-ref");
    set_param(node, name);
    // Strict is only recorded on the reference: a name that no axioma bears leaves it unresolved
    // and opening carries on.
    set_reference(node, name, interned("axioma"), true);
    push_gemsu_node(parent, node);
  }
  void set_onym(GemsuNode& node, const std::optional<std::string>& onym) {
    if (!onym) return;
    node.onym = side(*onym);
    node.fields |= GemsuNode::has_onym;
  }
  void set_param(GemsuNode& node, std::string_view param) {
    node.param = side(param);
    node.fields |= GemsuNode::has_param;
  }
  void set_genoses(GemsuNode& node, std::span<const std::string> genoses) {
    // A node's genoses form one contiguous range because they are all appended in this call;
    // interning touches side_ and its cache, never this list.
    node.first_genos = static_cast<std::uint32_t>(t_.genos_list.size());
    node.genos_count = static_cast<std::uint32_t>(genoses.size());
    for (const std::string& genos : genoses) t_.genos_list.push_back(interned(genos));
  }
  void set_taxis(GemsuNode& node, const Taxis& taxis) {
    // Any other state leaves ord at 0 without has_ord, so a reader must test the bit to tell a
    // written 0 from no number.
    if (taxis.state() != Taxis::State::Numbered) return;
    node.ord = taxis.number();
    node.fields |= GemsuNode::has_ord;
  }
  // The label is a slice already written (the node's name, a fixed word).
  void set_reference(GemsuNode& node, std::string_view name, GemsuSlice label, bool strict) {
    // Starts unresolved with target 0, which is also the root's id, so the target means nothing
    // until resolve_references sets the resolved flag. The name is written to side_ on its own,
    // apart from the node's param.
    node.reference = static_cast<std::uint32_t>(t_.references.size());
    t_.references.push_back(GemsuReference{false, strict, 0, side(name), label});
  }
  // A sim node: its symbol, and its name and declaration from the definition.
  GemsuNode sim_node(GemsuNodeKind kind, std::string_view symbol, const Dialektos& definition) {
    // The definition passed in is the one in force at this point of the walk, so the same symbol
    // can get another name and declaration inside an englossis.
    const auto declared = definition.sims.find(symbol);
    GemsuNode node = named(kind, declared != definition.sims.end() ? std::string_view(declared->second.name) : symbol);
    node.symbol = interned(symbol);
    node.fields |= GemsuNode::has_symbol;
    node.sim_info = declaration(definition, symbol);
    return node;
  }
  // The declaration's copy, made once per definition and symbol.
  std::uint32_t declaration(const Dialektos& definition, std::string_view symbol) {
    // Keyed by the definition's address, so a symbol used under two definitions gets two entries.
    // This needs every definition to stay in place during the walk; those of englossis blocks are
    // held through unique_ptr for that reason.
    auto& known = declarations_[&definition];
    if (auto found = known.find(symbol); found != known.end()) return found->second;
    const auto index = static_cast<std::uint32_t>(t_.declarations.size());
    // An undeclared symbol is stored too, with the blank info sim_info_for returns, so each sim
    // node has a declaration index.
    t_.declarations.push_back(sim_info_for(definition, symbol));
    known.emplace(std::string(symbol), index);
    return index;
  }
  // The view points into the declarations vector and may dangle once another declaration is added.
  // Use it before the next sim_node call.
  std::optional<std::string_view> keyword_of(const GemsuNode& node) const {
    if (node.sim_info == GemsuNode::none) return std::nullopt;
    const auto& keyword = t_.declarations[node.sim_info].keyword;
    if (!keyword) return std::nullopt;
    return std::string_view(*keyword);
  }

  // A node's text: from `start` to the end of what the walk under it wrote.
  void close_text(NodeId id, std::size_t start) { at(id).text = main_slice(start); }

  // ------------------------------------------------------------ the walk

  bool enter() {
    // The first failure sticks and stops further descent. A refused call has not raised depth_, so
    // leave must be called only after a true result. Blocks and inlines share one count: a sim
    // inside a paragraph at the top level stands at level 2.
    if (failure_) return false;
    if (depth_ < max_build_depth) {
      ++depth_;
      return true;
    }
    failure_ = GemsuError(GemsuErrorKind::other("nesting exceeds " + std::to_string(max_build_depth) + " levels"));
    return false;
  }
  void leave() { --depth_; }

  // The caller owns the joiner because the blocks may share a run with a lemma before them and a
  // hypograph after them, as in a para sim.
  void walk_blocks(const gemsu::BlockList& blocks, NodeId parent, const Dialektos& definition,
                   GemsuJoiner& joiner) {
    for (const GemsuBlock& block : blocks) {
      // Checked per sibling, so a failure deep inside unwinds without walking the rest of each
      // enclosing list.
      if (failure_) return;
      const std::size_t start = joiner.open();
      walk_gemsu_block(block, parent, definition);
      joiner.close(start);
    }
  }
  // Inline texts are run together without a separator, so no joiner is needed here.
  void walk_inlines(const InlineList& inlines, NodeId parent, const Dialektos& definition) {
    for (const GemsuInline& inline_node : inlines) {
      if (failure_) return;
      walk_gemsu_inline(inline_node, parent, definition);
    }
  }

  // A group of inlines (a lemma, a hypograph) as one item of the run; none
  // when the list is empty. The group's text, when not empty.
  std::optional<GemsuSlice> push_inline_group(NodeId parent, GemsuNodeKind kind, std::string_view name,
                                              const InlineList& inlines, const Dialektos& definition,
                                              GemsuJoiner& joiner) {
    // No group node is made for an empty list. A list that holds inlines but yields no text, such
    // as a lone anchor, still gets its node, though the caller then receives none and sets no
    // lemma or hypograph bit.
    if (inlines.empty()) return std::nullopt;
    const NodeId group = push_gemsu_node(parent, named(kind, name));
    const std::size_t start = joiner.open();
    walk_inlines(inlines, group, definition);
    // Must come before close, which may shorten the buffer, and after the walk, which has to be
    // complete for the slice to reach the text's end.
    close_text(group, start);
    if (!joiner.close(start)) return std::nullopt;
    return at(group).text;
  }
  void set_lemma(NodeId id, std::optional<GemsuSlice> lemma) {
    if (!lemma) return;
    // The same slice as the group node's own text. It lies in the main run, so finish does not
    // shift it.
    at(id).lemma = *lemma;
    at(id).fields |= GemsuNode::has_lemma;
  }
  void set_hypograph(NodeId id, std::optional<GemsuSlice> hypograph) {
    if (!hypograph) return;
    at(id).hypograph = *hypograph;
    at(id).fields |= GemsuNode::has_hypograph;
  }

  void walk_gemsu_block(const GemsuBlock& block, NodeId parent, const Dialektos& definition);
  void walk_gemsu_inline(const GemsuInline& inline_node, NodeId parent, const Dialektos& definition);
  void walk_stichoi(const GemsuBlock::Stichoi& stichoi, NodeId parent, const Dialektos& definition);
  const Dialektos& englossis_definition(const std::string& name, const Dialektos& current);
  void register_citation_keys(NodeId englossis);
  void finish();
  void resolve_references();

  GemsuAdapter::Table& t_;
  // Where definitions named by englossis blocks are looked up.
  std::string directory_;
  // Collects attribute texts apart from the run: written in place, they would land in the middle
  // of the enclosing nodes' texts.
  std::string side_;
  std::unordered_map<std::string, GemsuSlice, KeyedTextHash, std::equal_to<>> interned_;
  std::unordered_map<const Dialektos*, std::unordered_map<std::string, std::uint32_t, KeyedTextHash, std::equal_to<>>>
      declarations_;
  std::map<std::string, std::unique_ptr<Dialektos>, std::less<>> englossis_definitions_;  // null: failed to load
  // Kept apart from the onym index so that an axioma reference finds only axiomata, not a sim that
  // bears the same onym.
  GemsuKeyIndex axioma_index_;
  // Filled from the lemmas of bibliography entries and consulted for sims whose keyword is "key".
  GemsuKeyIndex citation_keys_;
  std::vector<std::pair<NodeId, std::string>> spilled_;  // texts that are no slice of the run
  std::size_t depth_ = 0;
  // Set once by enter and turned into the result by run; the walk itself returns nothing.
  std::optional<GemsuError> failure_;

};

// The order is fixed: walk, size check, finish, then resolution, which reads names through slices
// that finish has shifted into the final buffer.
std::expected<void, GemsuError> GemsuTreeBuilder::run(const GemsuDocument& document, const Dialektos& definition) {
  // Pushed directly, not through push_gemsu_node, so the root takes id 0 without being marked as
  // having a parent.
  t_.nodes.push_back(made(GemsuNodeKind::root));
  GemsuJoiner joiner(t_.buffer);
  walk_blocks(document.blocks, 0, definition, joiner);
  if (failure_) return std::unexpected(std::move(*failure_));
  close_text(0, joiner.start());
  // The sum is exactly the size of the buffer finish will build: the run, the spilled strophe
  // texts and the side texts. Checking it here guarantees that every 32-bit offset, shifted ones
  // included, can hold its value.
  std::size_t total = t_.buffer.size() + side_.size();
  for (const auto& spilled : spilled_) total += spilled.second.size();
  if (total > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(GemsuError(GemsuErrorKind::other("document text over 4 GiB")));
  finish();
  resolve_references();
  return {};
}

// Forms with content follow one order: fill in the node, push it, then walk the content with the
// new id as parent. Forms that hold blocks join them with a joiner of their own, while a paragraph
// runs its inlines together. Enmedia, anaphors and axioma references write nothing to the run, so
// the enclosing joiner drops their separator.
void GemsuTreeBuilder::walk_gemsu_block(const GemsuBlock& block, NodeId parent, const Dialektos& definition) {
  if (!enter()) return;
  std::visit(
      [&](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, GemsuBlock::Paragraph>) {
          const NodeId id = push_gemsu_node(parent, named(GemsuNodeKind::paragraph, "paragraph"));
          const std::size_t start = t_.buffer.size();
          walk_inlines(form.inlines, id, definition);
          close_text(id, start);
        } else if constexpr (std::is_same_v<Form, GemsuBlock::Simmere>) {
          GemsuNode node = sim_node(GemsuNodeKind::para, form.symbol, definition);
          set_onym(node, form.episim.onym);
          set_taxis(node, form.taxis);
          set_genoses(node, form.episim.genoses);
          const NodeId id = push_gemsu_node(parent, node);
          // One joiner spans lemma, blocks and hypograph, so the sim's text is a single slice.
          // Lemma "Intro" over a paragraph "Text." gives "Intro\nText.", with the lemma slice
          // covering the first five bytes.
          GemsuJoiner joiner(t_.buffer);
          set_lemma(id, push_inline_group(id, GemsuNodeKind::lemma, "lemma", form.lemma, definition, joiner));
          walk_blocks(form.grammata, id, definition, joiner);
          set_hypograph(id,
                        push_inline_group(id, GemsuNodeKind::hypograph, "hypograph", form.hypograph, definition, joiner));
          close_text(id, joiner.start());
        } else if constexpr (std::is_same_v<Form, GemsuBlock::Stichoi>) {
          walk_stichoi(form, parent, definition);
        } else if constexpr (std::is_same_v<Form, GemsuBlock::Diaphane>) {
          const NodeId id = push_gemsu_node(parent, with_episim(GemsuNodeKind::diaphane, "diaphane", form.episim));
          GemsuJoiner joiner(t_.buffer);
          walk_blocks(form.blocks, id, definition, joiner);
          close_text(id, joiner.start());
        } else if constexpr (std::is_same_v<Form, GemsuBlock::Verbatim>) {
          push_verbatim(parent, form.text, form.episim);
        } else if constexpr (std::is_same_v<Form, GemsuBlock::Englossis>) {
          GemsuNode node = with_episim(GemsuNodeKind::englossis, "englossis", form.episim);
          set_param(node, form.dialektos);
          const NodeId id = push_gemsu_node(parent, node);
          // Only the content is read under the inner definition; the englossis node itself is a
          // core form and needs none.
          const Dialektos& inner = englossis_definition(form.dialektos, definition);
          GemsuJoiner joiner(t_.buffer);
          walk_blocks(form.blocks, id, inner, joiner);
          close_text(id, joiner.start());
          // Has to follow the walk, which sets the lemma slices that serve as keys, and come
          // before anything else is pushed, since register_citation_keys takes all later nodes for
          // descendants.
          if (form.dialektos == "fendoquestil") register_citation_keys(id);
        } else if constexpr (std::is_same_v<Form, GemsuBlock::Enmedia>) {
          GemsuNode node = named(GemsuNodeKind::enmedia, "enmedia");
          set_param(node, form.param);
          push_gemsu_node(parent, node);
        } else if constexpr (std::is_same_v<Form, GemsuBlock::EnmediaValue>) {
          GemsuNode node = named(GemsuNodeKind::enmedia, "enmedia");
          node.value = side(form.value);
          node.fields |= GemsuNode::has_value;
          push_gemsu_node(parent, node);
        } else if constexpr (std::is_same_v<Form, GemsuBlock::Anaphor> ||
                             std::is_same_v<Form, GemsuBlock::AnaphorEnlexis>) {
          GemsuNode node = named(GemsuNodeKind::anaphor, "anaphor");
          set_param(node, form.param);
          // An anaphor's reference only records the name: resolve_references passes over this
          // kind, so it stays unresolved even when the param equals an onym.
          set_reference(node, form.param, interned("anaphor"), false);
          push_gemsu_node(parent, node);
        } else if constexpr (std::is_same_v<Form, GemsuBlock::Axioma>) {
          GemsuNode node = named(GemsuNodeKind::axioma, "axioma");
          set_onym(node, form.onym);
          const NodeId id = push_gemsu_node(parent, node);
          // The first axioma of a name wins. It is indexed before its content is walked, so an
          // outer one comes ahead of a nested one of the same name. Having an onym, the node is
          // also in the general onym index, where a deixis can find it.
          axioma_index_.try_emplace(form.onym, id);
          GemsuJoiner joiner(t_.buffer);
          walk_blocks(form.blocks, id, definition, joiner);
          close_text(id, joiner.start());
        } else if constexpr (std::is_same_v<Form, GemsuBlock::AxiomaRef>) {
          push_axioma_ref(parent, form.name);
        }
      },
      block.node);
  leave();
}

// Verse: the stichoi's text is its lemma, its non-empty lines and its
// hypograph; a strophe's keeps its empty lines, so a strophe holding one is
// the only text that is not a slice of the run.
void GemsuTreeBuilder::walk_stichoi(const GemsuBlock::Stichoi& stichoi, NodeId parent, const Dialektos& definition) {
  // Verse without a symbol is named "stichoi" and has no symbol and no declaration.
  GemsuNode node = stichoi.symbol ? sim_node(GemsuNodeKind::stichoi, *stichoi.symbol, definition)
                                  : named(GemsuNodeKind::stichoi, "stichoi");
  set_onym(node, stichoi.episim.onym);
  set_taxis(node, stichoi.taxis);
  set_genoses(node, stichoi.episim.genoses);
  const NodeId id = push_gemsu_node(parent, node);
  // A single joiner runs through the lemma, the lines of all strophes and the hypograph, so
  // strophes are parted by one "\n" like any two lines.
  GemsuJoiner joiner(t_.buffer);
  set_lemma(id, push_inline_group(id, GemsuNodeKind::lemma, "lemma", stichoi.lemma, definition, joiner));
  for (const gemsu::Strophe& strophe : stichoi.strophes) {
    if (failure_) break;
    const NodeId strophe_id = push_gemsu_node(id, named(GemsuNodeKind::strophe, "strophe"));
    // Where the strophe's first non-empty line starts. Since open returns the position after the
    // separator, the strophe's slice does not begin with "\n": lemma "L" and lines "a" and "b"
    // give "L\na\nb", first is 2 and the strophe is "a\nb".
    std::optional<std::size_t> first;
    bool gap = false;
    std::vector<NodeId> lines;
    for (const gemsu::StichosLine& line : strophe) {
      if (failure_) break;
      const NodeId line_id = push_gemsu_node(strophe_id, named(GemsuNodeKind::stichos, "stichos"));
      lines.push_back(line_id);
      const std::size_t start = joiner.open();
      walk_inlines(line, line_id, definition);
      // Taken before close, which cuts the separator of an empty line away again.
      close_text(line_id, start);
      if (joiner.close(start)) {
        if (!first) first = start;
      } else {
        gap = true;
      }
    }
    // Without an empty line, the strophe is the stretch from its first line to the end of the
    // buffer. A strophe with no lines has no first either and keeps an empty text.
    if (!gap) {
      if (first) close_text(strophe_id, *first);
      continue;
    }
    // Lines "a", "" and "b" stand in the run as "a\nb", but the strophe must read "a\n\nb", so its
    // text is put together separately with a "\n" between every two lines.
    std::string own;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k > 0) own += '\n';
      own += main_text(at(lines[k]).text);
    }
    // Set aside until finish, because appending it now would put it inside the text of the
    // enclosing nodes.
    spilled_.emplace_back(strophe_id, std::move(own));
  }
  set_hypograph(id,
                push_inline_group(id, GemsuNodeKind::hypograph, "hypograph", stichoi.hypograph, definition, joiner));
  close_text(id, joiner.start());
}

// Text is the one form that makes no node: it goes to the buffer and so into the slice of each
// node still open around it. The others push before walking their content, as blocks do, and no
// separators are written between inlines.
void GemsuTreeBuilder::walk_gemsu_inline(const GemsuInline& inline_node, NodeId parent, const Dialektos& definition) {
  if (!enter()) return;
  std::visit(
      [&](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, GemsuInline::Text>) {
          t_.buffer += form.text;
        } else if constexpr (std::is_same_v<Form, GemsuInline::Simmere>) {
          GemsuNode node = sim_node(GemsuNodeKind::endo, form.symbol, definition);
          set_onym(node, form.episim.onym);
          set_genoses(node, form.episim.genoses);
          const NodeId id = push_gemsu_node(parent, node);
          const std::size_t start = t_.buffer.size();
          walk_inlines(form.grammata, id, definition);
          close_text(id, start);
        } else if constexpr (std::is_same_v<Form, GemsuInline::Verbatim>) {
          push_verbatim(parent, form.text, form.episim);
        } else if constexpr (std::is_same_v<Form, GemsuInline::Diaphane>) {
          const NodeId id = push_gemsu_node(parent, with_episim(GemsuNodeKind::diaphane, "diaphane", form.episim));
          const std::size_t start = t_.buffer.size();
          walk_inlines(form.inlines, id, definition);
          close_text(id, start);
        } else if constexpr (std::is_same_v<Form, GemsuInline::Monosim>) {
          GemsuNode node = sim_node(GemsuNodeKind::mono, form.symbol, definition);
          set_onym(node, form.episim.onym);
          set_genoses(node, form.episim.genoses);
          set_param(node, form.param);
          // Only an onym met earlier makes a plain mono sim a reference.
          const std::optional<std::string_view> keyword = keyword_of(node);
          // Copied from the node because the reference is labelled with the sim's name, which is
          // already a slice of side_.
          const GemsuSlice label = node.name;
          // A missing keyword equals neither word and falls through to the onym test. Keyword
          // "onym" always makes a strict reference and "key" a loose one, whether or not the
          // target has been met. The node's own onym is not yet indexed at this point, so it
          // cannot satisfy the test for a plain sim.
          if (keyword == "onym") {
            set_reference(node, form.param, label, true);
          } else if (keyword == "key" || t_.onym_index.contains(form.param)) {
            set_reference(node, form.param, label, false);
          }
          push_gemsu_node(parent, node);
        } else if constexpr (std::is_same_v<Form, GemsuInline::Anchor>) {
          GemsuNode node = named(GemsuNodeKind::anchor, "anchor");
          set_onym(node, form.onym);
          push_gemsu_node(parent, node);
        } else if constexpr (std::is_same_v<Form, GemsuInline::Milestone>) {
          GemsuNode node = with_episim(GemsuNodeKind::milestone, "milestone", form.episim);
          node.scheme = side(form.scheme);
          node.value = side(form.value);
          node.fields |= GemsuNode::has_scheme | GemsuNode::has_value;
          push_gemsu_node(parent, node);
        } else if constexpr (std::is_same_v<Form, GemsuInline::Deixis>) {
          GemsuNode node = sim_node(GemsuNodeKind::deixis, form.symbol, definition);
          set_param(node, form.target);
          set_genoses(node, form.episim.genoses);
          // Strict and labelled with the sim's name. The target is looked up after the walk, so a
          // deixis may point at an onym further on.
          set_reference(node, form.target, node.name, true);
          push_gemsu_node(parent, node);
        } else if constexpr (std::is_same_v<Form, GemsuInline::Axioma>) {
          GemsuNode node = named(GemsuNodeKind::axioma, "axioma");
          set_onym(node, form.onym);
          const NodeId id = push_gemsu_node(parent, node);
          axioma_index_.try_emplace(form.onym, id);
          const std::size_t start = t_.buffer.size();
          walk_inlines(form.inlines, id, definition);
          close_text(id, start);
        } else if constexpr (std::is_same_v<Form, GemsuInline::AxiomaRef>) {
          push_axioma_ref(parent, form.name);
        }
      },
      inline_node.node);
  leave();
}

// The enclosing definition when the englossis names it; else the named one,
// loaded once; else, when it does not load, the enclosing one again.
const Dialektos& GemsuTreeBuilder::englossis_definition(const std::string& name, const Dialektos& current) {
  // Compared with the definition in force here, which inside a nested englossis is the inner one
  // and not the document's.
  if (name == current.name) return current;
  auto found = englossis_definitions_.find(name);
  if (found == englossis_definitions_.end()) {
    auto loaded = gemsu::dialektos_by_name(directory_, name);
    // A failed load is stored as null, so a name that does not load is tried only once however
    // many blocks use it.
    found = englossis_definitions_
                .emplace(name, loaded ? std::make_unique<Dialektos>(std::move(*loaded)) : std::unique_ptr<Dialektos>())
                .first;
  }
  // The fallback is chosen per call: the same unloadable name gives whichever definition encloses
  // each block. A loaded one belongs to the builder, so the reference stays valid for the rest of
  // the walk.
  return found->second ? *found->second : current;
}

// The entries of a bibliography: each para child's lemma, trimmed, is a key.
void GemsuTreeBuilder::register_citation_keys(NodeId englossis) {
  // Every node after the englossis is a descendant at this moment, so the scan needs no end
  // marker. The parent test keeps direct children only, leaving out nested sims.
  for (NodeId id = englossis + 1; id < t_.nodes.size(); ++id) {
    const GemsuNode& child = t_.nodes[id];
    if (child.parent != englossis) continue;
    if (child.kind != GemsuNodeKind::para || !child.has(GemsuNode::has_lemma)) continue;
    // Of two entries with the same trimmed lemma, the first keeps the key.
    citation_keys_.try_emplace(std::string(trim_white_space(main_text(child.lemma))), id);
  }
}

// The side texts move behind the run, each slice of them shifted; children
// and same-named places are laid out from the parents.
void GemsuTreeBuilder::finish() {
  // Runs before the side texts are appended, since close_text takes everything from start to the
  // end of the buffer as the strophe's text.
  for (auto& [id, own] : spilled_) {
    const std::size_t start = t_.buffer.size();
    t_.buffer += own;
    close_text(id, start);
  }
  // Measured after the spilled texts are in. With 100 bytes before the side texts, a slice at
  // offset 7 moves to 107.
  const std::size_t shift = t_.buffer.size();
  t_.buffer += side_;
  auto moved = [shift](GemsuSlice& s) {
    if (s.length != 0) s.offset += static_cast<std::uint32_t>(shift);
  };
  // Text, lemma and hypograph are left out because they already count from the main buffer. Each
  // node holds its own copy of an interned slice, so a shared name is shifted once per holder and
  // never twice.
  for (GemsuNode& node : t_.nodes) {
    moved(node.name);
    moved(node.symbol);
    moved(node.onym);
    moved(node.param);
    moved(node.scheme);
    moved(node.value);
  }
  for (GemsuSlice& genos : t_.genos_list) moved(genos);
  for (GemsuReference& reference : t_.references) {
    moved(reference.name);
    moved(reference.label);
  }

  // Children in id order are children in document order.
  const std::size_t count = t_.nodes.size();
  // Starts at 1 because the root's parent field is 0 as well, and it would count as its own child.
  for (std::size_t id = 1; id < count; ++id) ++t_.nodes[t_.nodes[id].parent].child_count;
  std::uint32_t next = 0;
  for (GemsuNode& node : t_.nodes) {
    node.first_child = next;
    next += node.child_count;
    // Reset to serve as the write position in the next loop, which brings it back to the full
    // count. If 1 and 4 are children of 0, and 2 and 3 of 1, the ranges start at 0 and 2 and the
    // list becomes 1, 4, 2, 3.
    node.child_count = 0;
  }
  t_.child_list.resize(next);
  for (std::size_t id = 1; id < count; ++id) {
    GemsuNode& parent = t_.nodes[t_.nodes[id].parent];
    t_.child_list[parent.first_child + parent.child_count++] = id;
  }

  // Places among same-named siblings, counted once per parent.
  std::unordered_map<std::string_view, std::pair<std::uint32_t, std::uint32_t>> seen;
  const std::string_view buffer(t_.buffer);
  auto name_of = [&](NodeId id) { return buffer.substr(t_.nodes[id].name.offset, t_.nodes[id].name.length); };
  for (const GemsuNode& parent : t_.nodes) {
    const std::span<const NodeId> kids(t_.child_list.data() + parent.first_child, parent.child_count);
    // Short child lists are compared pairwise, without the map. Both ways give the same result:
    // children section, paragraph, section get places 1, 1, 2 and counts 2, 1, 2.
    if (kids.size() <= 16) {
      for (std::size_t k = 0; k < kids.size(); ++k) {
        std::uint32_t place = 0, total = 0;
        for (std::size_t j = 0; j < kids.size(); ++j) {
          if (name_of(kids[j]) != name_of(kids[k])) continue;
          ++total;
          if (j <= k) ++place;
        }
        t_.nodes[kids[k]].place = place;
        t_.nodes[kids[k]].same_named = total;
      }
      continue;
    }
    seen.clear();
    seen.reserve(kids.size());
    // The first pass completes the totals in the pair's first half; the second numbers the places
    // in the other half. The keys are views of the buffer, which no longer changes.
    for (NodeId kid : kids) ++seen[name_of(kid)].first;
    for (NodeId kid : kids) {
      auto& [total, places] = seen[name_of(kid)];
      t_.nodes[kid].place = ++places;
      t_.nodes[kid].same_named = total;
    }
  }
}

// Every reference looked up once the indexes are complete.
void GemsuTreeBuilder::resolve_references() {
  const std::string_view buffer(t_.buffer);
  for (std::size_t id = 0; id < t_.nodes.size(); ++id) {
    const GemsuNode& node = t_.nodes[id];
    if (node.reference == GemsuNode::none || node.kind == GemsuNodeKind::anaphor) continue;
    GemsuReference& reference = t_.references[node.reference];
    // Axioma references search the axiomata, sims with keyword "key" the citation keys, and
    // everything else the onyms. Nothing falls back from one index to another.
    const GemsuKeyIndex& index = node.kind == GemsuNodeKind::axioma_ref ? axioma_index_
                                 : keyword_of(node) == "key"           ? citation_keys_
                                                                       : t_.onym_index;
    const auto found = index.find(buffer.substr(reference.name.offset, reference.name.length));
    if (found == index.end()) continue;
    reference.resolved = true;
    reference.target = found->second;
    t_.referrers[found->second].push_back(
        Link{std::string(buffer.substr(reference.label.offset, reference.label.length)), id});
    // Only a deixis marks its target as noted; other references add a backlink and no more.
    if (node.kind == GemsuNodeKind::deixis) t_.noted.insert(found->second);
  }
}

}  // namespace

GemsuSimInfo sim_info_for(const Dialektos& definition, std::string_view symbol) {
  GemsuSimInfo info;
  const auto declared = definition.sims.find(symbol);
  // Returns the defaults, whose unknown bracket matching sets an undeclared symbol apart from one
  // declared without it.
  if (declared == definition.sims.end()) return info;
  const gemsu::Sim& sim = declared->second;
  info.short_desc = sim.summary;
  info.long_desc = sim.description;
  info.bracket_matching = sim.matches_brackets ? GemsuBracketMatching::yes : GemsuBracketMatching::no;
  switch (sim.form.kind) {
    case gemsu::SimFormKind::Endo:
      info.form = "endo";
      break;
    case gemsu::SimFormKind::Para:
      // Verse is a para form whose shape has the stichos flag, so it has to be told apart here.
      // The keyword is filled in for the mono form alone.
      info.form = sim.form.shape.stichos ? "stichoi" : "para";
      info.autonym = sim.form.shape.autonym;
      break;
    case gemsu::SimFormKind::Mono:
      info.form = "mono";
      info.keyword = sim.form.parameter;
      break;
  }
  return info;
}

// The definition is needed only during the call: the table keeps copies of what it declares. The
// englossis definitions go with the builder.
std::expected<GemsuAdapter, GemsuError> build_gemsu_tree(GemsuDocument document, const Dialektos& definition,
                                                          std::string_view directory) {
  GemsuAdapter::Table table;
  table.dialect = document.name;
  table.dialect_version = document.version;
  GemsuTreeBuilder builder(table, directory);
  if (auto built = builder.run(document, definition); !built) return std::unexpected(std::move(built.error()));
  // Moving the table leaves every slice good, since slices are offsets and not pointers. The
  // builder still refers to the old table and must not be used again.
  return GemsuAdapter(std::move(table));
}

std::expected<GemsuAdapter, GemsuBridgeError> open_gemsu(std::string_view text, std::string_view directory,
                                                         std::string_view name) {
  std::string path(name);
  // Only the name shown for the text is made up here. Directory "notes" and "notes/" both give
  // "notes/<memory>.gvx", and an empty directory gives "<memory>.gvx".
  if (path.empty()) {
    path = directory;
    if (!path.empty() && !path.ends_with('/')) path += '/';
    path += "<memory>.gvx";
  }
  auto parsed = gemsu::parse_gemsu_text(text, path);
  if (!parsed) return std::unexpected(GemsuBridgeError::gemsu(std::move(parsed.error())));
  // Tested before the get below, which would throw if the value held a definition.
  if (parsed->is_definition()) return std::unexpected(GemsuBridgeError::not_a_document());
  // Moves out the document alone. The definition used below is a reference into parsed, which
  // therefore has to live until the tree is built.
  GemsuDocument document = std::get<GemsuDocument>(std::move(parsed->value));
  // The definition the reader parsed the document under, beside `directory`.
  const std::optional<gemsu::Dialektos>& definition = parsed->document_dialektos;
  // Changes the document in place and must come before the build, which flattens the blocks just
  // as it finds them.
  if (auto done = gemsu::canonicalize(document, *definition, directory); !done)
    return std::unexpected(GemsuBridgeError::gemsu(std::move(done.error())));
  auto built = build_gemsu_tree(std::move(document), *definition, directory);
  if (!built) return std::unexpected(GemsuBridgeError::gemsu(std::move(built.error())));
  return std::move(*built);
}

}  // namespace nilvo
