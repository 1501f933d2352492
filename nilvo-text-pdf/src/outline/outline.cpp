// Outline items read with an explicit stack of sibling chains; destinations
// resolved through the page table and the named-destination index.

#include "nilvo-text-pdf/src/outline/outline.hpp"

#include <unordered_set>
#include <utility>

namespace nilvo {

namespace {

// A dictionary, or a stream's dictionary, after following a reference.
PdfObject followed_dictionary(const PdfDocument& document, const PdfObject& object) {
  return document.resolve(object).dictionary();
}

// A null object passes this test, as only the `unusable` kind fails it; code that must also turn
// away null tests for it separately.
bool usable(const PdfObject& object) { return !object.is(PdfObjectKind::unusable); }

// Gives an empty string where the title is no string; the walk then makes no entry of the item but
// still reads its children.
std::string outline_title(const PdfDocument& document, const PdfObject& item) {
  const PdfObject title = document.resolve(item.get("Title"));
  if (!title.is(PdfObjectKind::string)) return {};
  return pdf_text_string(title.bytes().value_or(std::string{}));
}

// "Dest", else the "D" of a "GoTo" action; unusable when there is none.
PdfObject outline_destination(const PdfDocument& document, const PdfObject& item) {
  // A destination of the item's own wins: the action under "A" is read only when "Dest" is
  // unusable.
  if (PdfObject dest = item.get("Dest"); usable(dest)) return dest;
  const PdfObject action = followed_dictionary(document, item.get("A"));
  const PdfObject kind = action.get("S");
  if (!kind.is(PdfObjectKind::name) || kind.bytes() != "GoTo") return {};
  return action.get("D");
}

// One chain of siblings being read.
struct OutlineChain {
  // The item to read next, meaningful only while `more` is true.
  PdfObject item;
  bool more = true;
  // The level written into the entries, counted on from the one the caller passes, whereas `depth`
  // starts at 0 in each walk and is what the depth limit is held against.
  std::uint8_t level = 1;
  std::size_t depth = 0;
  // Counts every item tried, those that repeat or cannot be read included, so the sibling limit
  // also bounds a chain that gives no entries.
  std::size_t taken = 0;
};

}  // namespace

PdfPageTable pdf_page_table(const std::vector<PdfObjectId>& pages) {
  PdfPageTable table;
  table.reserve(pages.size());
  // Numbers start at 1, and `emplace` keeps the first: a page listed third and fifth stays page 3.
  for (std::size_t i = 0; i < pages.size(); ++i) table.emplace(pages[i], static_cast<std::uint32_t>(i + 1));
  return table;
}

std::vector<PdfOutlineEntry> read_pdf_outline(const PdfDocument& document, const PdfPageTable& pages) {
  std::vector<PdfOutlineEntry> entries;
  const PdfObject outlines = followed_dictionary(document, document.catalog().get("Outlines"));
  const PdfObject first = outlines.get("First");
  if (!usable(first)) return entries;
  // The index is built once for the whole walk, and only after a first item is found, so a
  // document without an outline never pays for it.
  const PdfNamedDestinations names = index_pdf_named_destinations(document);
  walk_pdf_outline(document, pages, names, first, 1, entries);
  return entries;
}

// Appends to `entries` in preorder: an item A with children A1 and A2 and a next sibling B gives
// A, A1, A2, B, at levels 1, 2, 2, 1 when started at level 1. An explicit stack takes the place of
// recursion, so nesting in the document does not use up the call stack.
void walk_pdf_outline(const PdfDocument& document, const PdfPageTable& pages, const PdfNamedDestinations& names,
                      const PdfObject& item, std::uint8_t level, std::vector<PdfOutlineEntry>& entries) {
  // Shared by all chains of the walk, so a "Next" or "First" leading back to an item already read
  // ends there instead of looping. Items held directly have no id to record; the sibling and depth
  // limits bound those.
  std::unordered_set<PdfObjectId, PdfObjectIdHash> visited;
  std::vector<OutlineChain> chains;
  chains.push_back(OutlineChain{item, true, level, 0, 0});
  while (!chains.empty()) {
    OutlineChain& chain = chains.back();
    if (!chain.more || chain.taken >= pdf_outline_sibling_limit) {
      chains.pop_back();
      continue;
    }
    ++chain.taken;
    PdfObject at = chain.item;
    // Cleared before the early exits below: an item that repeats or is no dictionary ends its
    // chain, which the next round pops, and the parent chain goes on.
    chain.more = false;
    if (const auto id = at.reference()) {
      if (!visited.insert(*id).second) continue;
      at = document.object(*id);
    }
    at = at.dictionary();
    if (!usable(at)) continue;
    std::string title = outline_title(document, at);
    if (const PdfObject dest = outline_destination(document, at); usable(dest) && !title.empty()) {
      // An entry needs a title and a destination on a known page. Without a top the flag is false
      // and the value 0; without a left the value is NaN.
      if (const auto where = resolve_pdf_destination(document, dest, pages, names))
        entries.push_back(PdfOutlineEntry{where->page_number, where->top.has_value(), where->top.value_or(0),
                                          std::move(title), chain.level,
                                          where->left.value_or(std::numeric_limits<double>::quiet_NaN())});
    }
    // The next sibling is stored before the child chain is pushed, since `push_back` may move the
    // vector's elements and leave `chain` dangling. The child then lies on top of the stack and is
    // read to its end first.
    if (PdfObject next = at.get("Next"); usable(next)) {
      chain.item = std::move(next);
      chain.more = true;
    }
    const PdfObject first = at.get("First");
    if (usable(first) && chain.depth < pdf_outline_depth_limit) {
      const OutlineChain child{first, true, static_cast<std::uint8_t>(chain.level + 1), chain.depth + 1, 0};
      chains.push_back(child);  // `chain` is not used past this point
    }
  }
}

std::optional<PdfDestination> resolve_pdf_destination(const PdfDocument& document, const PdfObject& destination,
                                                      const PdfPageTable& pages, const PdfNamedDestinations& names) {
  PdfObject at = destination;
  // Each name followed costs a round and the array needs one too: with a limit of 2, two names and
  // then an array resolve, while a third name gives nothing. This also ends names that refer to
  // each other in a circle.
  for (std::size_t depth = 0; depth <= pdf_destination_name_limit; ++depth) {
    at = document.resolve(at);
    if (at.is(PdfObjectKind::name) || at.is(PdfObjectKind::string)) {
      auto found = find_named_destination(document, names, at.bytes().value_or(std::string{}));
      if (!found) return std::nullopt;
      at = std::move(*found);
      continue;
    }
    if (!at.is(PdfObjectKind::array) || at.size() == 0) return std::nullopt;
    // The page is looked up by its object id, so a destination whose first item is not a
    // reference, such as a plain page number, is dropped.
    const auto page = at.item(0).reference();
    if (!page) return std::nullopt;
    const auto number = pages.find(*page);
    if (number == pages.end()) return std::nullopt;
    PdfDestination out{number->second, std::nullopt, std::nullopt};
    if (at.size() >= 4) {
      const PdfObject kind = at.item(1);
      const PdfObject left = at.item(2);
      const PdfObject top = at.item(3);
      const auto number_of = [](const PdfObject& o) {
        return o.is(PdfObjectKind::integer) || o.is(PdfObjectKind::real) ? o.number() : std::nullopt;
      };
      // The left is taken only along with a top: left null and top 700 gives a top alone, while
      // left 72 and top null gives neither, only the page.
      if (kind.is(PdfObjectKind::name) && kind.bytes() == "XYZ" && number_of(top)) {
        out.top = number_of(top);
        out.left = number_of(left);
      }
    }
    return out;
  }
  return std::nullopt;
}

PdfNamedDestinations index_pdf_named_destinations(const PdfDocument& document) {
  PdfNamedDestinations names;
  const PdfObject catalog = document.catalog();
  // These entries go in before the name tree's, and `emplace` never replaces a key, so a name
  // found in both keeps its value from here.
  if (const PdfObject dests = followed_dictionary(document, catalog.get("Dests")); usable(dests))
    for (PdfEntry& entry : document.entries(dests)) names.by_name.emplace(std::move(entry.key), std::move(entry.value));
  const PdfObject tree = followed_dictionary(document, followed_dictionary(document, catalog.get("Names")).get("Dests"));
  if (usable(tree)) lookup_pdf_name_tree(document, tree, names);
  return names;
}

std::optional<PdfObject> find_named_destination(const PdfDocument& document, const PdfNamedDestinations& names,
                                                std::string_view name) {
  const auto found = names.by_name.find(std::string(name));
  if (found == names.by_name.end()) return std::nullopt;
  const PdfObject object = document.resolve(found->second);
  if (!usable(object)) return std::nullopt;
  if (object.is(PdfObjectKind::dictionary)) {
    // Returned unresolved: the caller's loop follows it in its next round, whether it is a
    // reference, an array or another name.
    PdfObject d = object.get("D");
    if (!usable(d)) return std::nullopt;
    return d;
  }
  return object;
}

void lookup_pdf_name_tree(const PdfDocument& document, const PdfObject& node, PdfNamedDestinations& into) {
  // Preorder (a node's names, then its kids in order) is the search order, so
  // the first key inserted is the one a search would find. A node reached
  // again is read again only from a smaller depth, where more kids fit.
  std::unordered_map<PdfObjectId, std::size_t, PdfObjectIdHash> seen_at;
  std::vector<std::pair<PdfObject, std::size_t>> stack{{node, 0}};
  while (!stack.empty()) {
    auto [at, depth] = std::move(stack.back());
    // The node was moved into locals above, so popping here is sound and the pushes of its kids
    // below cannot disturb it.
    stack.pop_back();
    if (depth > pdf_name_tree_depth_limit) continue;
    if (const auto id = at.reference()) {
      const auto [seen, fresh] = seen_at.emplace(*id, depth);
      if (!fresh) {
        // A node first met at depth 5 and again at depth 2 is read again; met at depth 5 or deeper
        // it is skipped, which also ends cycles. Reading it twice adds no duplicates, as keys
        // already in stay.
        if (seen->second <= depth) continue;
        seen->second = depth;
      }
    }
    at = document.resolve(at).dictionary();
    if (!usable(at)) continue;
    bool failed = false;
    const PdfObject pairs = document.resolve(at.get("Names"));
    if (pairs.is(PdfObjectKind::array)) {
      // Keys and values alternate, and a last key without a value is ignored: five items give the
      // pairs at 0 and 2.
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        PdfObject key = pairs.item(i);
        if (key.is(PdfObjectKind::reference)) {
          key = document.resolve(key);
          // The reader gives a reference to a missing object as null.
          if (!usable(key) || key.is(PdfObjectKind::null)) {
            // Gives up the rest of this node's names and all its kids; pairs inserted before it
            // stay, and nodes already on the stack are still read.
            failed = true;
            break;
          }
        }
        if (key.is(PdfObjectKind::string)) into.by_name.emplace(key.bytes().value_or(std::string{}), pairs.item(i + 1));
      }
    }
    if (failed) continue;
    const PdfObject kids = document.resolve(at.get("Kids"));
    if (!kids.is(PdfObjectKind::array)) continue;
    // Pushed last to first, so that the first kid is popped first and the preorder holds.
    for (std::size_t i = kids.size(); i-- > 0;) {
      const PdfObject kid = kids.item(i);
      // A kid that cannot be followed is skipped, the rest still searched.
      stack.emplace_back(kid, depth + 1);
    }
  }
}

}  // namespace nilvo
