/*
 * Turns a parsed JSON tailoring into a table of 64-bit collation elements by running a fixed
 * series of build steps over the base and fold tables. The alphabet step comes first and fills
 * both the single-code-point elements and a scratch map of two-code-point pairs, which the later
 * steps read. The steps share one builder object and stop at the first error, so a partly filled
 * table never reaches the caller. All weights stay in base order until the end, when the script
 * reordering, if there is one, is applied once to every stored element.
 */
#include "farnesk/src/weighted/weighted.hpp"

#include "nilvo-base/src/error/error.hpp"
#include "nilvo-base/src/text/text.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace nilvo::farnesk {

namespace {

std::u32string code_points_of(std::string_view text) { return to_code_points(text); }

std::string quoted(std::string_view text) { return debug_quote(text); }

std::string quoted_char(char32_t c) {
  std::string out;
  append_debug_char(out, c);
  return out;
}

std::string plain_char(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// The tertiary byte a precomposed target takes by its case.
std::uint8_t case_tertiary(char32_t c) {
  // The Unicode properties are tested, not the general category. A titlecase letter such as U+01C5
  // has neither property and takes 0x47, as uncased characters do.
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE)) return 0x87;
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE)) return 0x07;
  return 0x47;
}

// The first base element of a mark, when its secondary is not zero.
std::optional<std::uint64_t> mark_element(const BaseTable& base, char32_t mark) {
  // Only the first element counts, even when the mark expands to several. Its low eight bits are
  // cleared, so two marks differing only there give the same result.
  const std::optional<ElementRun> run = base_elements(base, mark);
  if (!run || run->empty() || secondary_of((*run)[0]) == 0) return std::nullopt;
  return (*run)[0] & ~std::uint64_t{0xFF};
}

using Elements = std::unordered_map<std::uint32_t, std::uint64_t>;

// The first element stored for a code point stays: try_emplace does nothing when the key is
// present. Precomposed, equivalent and derived entries therefore cannot replace an alphabet member
// stored before them, whereas insert_alphabet_member assigns and does overwrite.
void store_new(Elements& elements, char32_t cp, std::uint64_t element) { elements.try_emplace(cp, element); }

// Holds references to the caller's tailoring and tables, so it must not outlive them. `pairs` is
// scratch space: it is not part of the result, and a two-code-point member reaches the table only
// through a digraph rule or a precomposed entry that names it.
struct Builder {
  const JsonTailoring& tailoring;
  const BaseTable& base;
  const FoldTable& fold;
  WeightedTable out;
  PairElements pairs;

  // A contraction takes its tertiary from its first code point, so "ch" is looked up as 'c'.
  std::uint8_t first_tertiary(std::string_view member) const {
    const std::u32string cps = code_points_of(member);
    return cps.empty() ? 0x05 : base_tertiary(base, cps[0], 0x05);
  }

  // The group must not be empty, since group[0] is read at once; alphabet() checks this. `first`
  // is the element of the first member, and the others are derived from it.
  std::optional<TailoringError> group_members(const TieGroup& group, std::uint64_t first) {
    if (std::optional<TailoringError> e = insert_alphabet_member(group[0], first, out.elements, pairs)) return e;
    // A group of one needs no room at the secondary level, so its secondary is not checked.
    if (group.size() == 1) return std::nullopt;
    const std::uint16_t secondary = secondary_of(first);
    const std::uint32_t hh = secondary >> 8;
    // The low byte must be zero, and the high byte must leave room for hh + 1 to fit in eight
    // bits, hence the limit of 254.
    if ((secondary & 0xFF) != 0 || hh < 1 || hh > 254) return TailoringError::secondary_gap_exhausted(secondary);
    for (std::size_t k = 1; k < group.size(); ++k) {
      // Steps are even and start at 4. With a first secondary of 0x0500, member 1 gets 0x0604 and
      // member 2 gets 0x0606. Member 126 gets step 254 and member 127 would need 256, so a group
      // holds at most 127 members.
      const std::uint32_t step = 2 * static_cast<std::uint32_t>(k) + 2;
      if (step > 255) return TailoringError::secondary_gap_exhausted(secondary);
      const auto member_secondary = static_cast<std::uint16_t>((hh + 1) * 256 + step);
      const std::uint64_t element = make_element(primary_of(first), member_secondary, first_tertiary(group[k]));
      if (std::optional<TailoringError> e = insert_alphabet_member(group[k], element, out.elements, pairs)) return e;
    }
    return std::nullopt;
  }

  static bool in_group(const TieGroup& group, std::string_view key) {
    return std::find(group.begin(), group.end(), key) != group.end();
  }

  // Runs once per group and handles just the entries whose key is spelled exactly like one of its
  // members. It must follow group_members, which stores the elements looked up here.
  std::optional<TailoringError> precomposed(const TieGroup& group) {
    for (const TargetEntry& entry : tailoring.precomposed) {
      if (!in_group(group, entry.key)) continue;
      const std::u32string key = code_points_of(entry.key);
      std::optional<std::uint64_t> element;
      if (key.size() >= 2)
        if (auto pair = pairs.find({key[0], key[1]}); pair != pairs.end()) element = pair->second;
      if (!element && !key.empty())
        if (auto single = out.elements.find(key[0]); single != out.elements.end()) element = single->second;
      if (!element)
        return TailoringError::malformed("precomposed target " + quoted(entry.key) + " is not in the alphabet");
      // The target keeps the key's primary and secondary, and only the tertiary follows the
      // target's own case. A target that is also a member of a later group is overwritten when
      // that group is inserted.
      for (char32_t target : entry.targets) store_new(out.elements, target, with_tertiary(*element, case_tertiary(target)));
    }
    return std::nullopt;
  }

  std::optional<TailoringError> equivalents(const TieGroup& group) {
    for (const TargetEntry& entry : tailoring.equivalents) {
      if (!in_group(group, entry.key)) continue;
      const std::u32string key = code_points_of(entry.key);
      const auto found = key.empty() ? out.elements.end() : out.elements.find(key[0]);
      if (found == out.elements.end())
        return TailoringError::malformed("equivalents key " + quoted(entry.key) +
                                         " is not a single-codepoint alphabet member");
      // Copied out before the loop because inserting into the unordered map may rehash and
      // invalidate `found`. Unlike precomposed targets, equivalents take the whole element,
      // tertiary included.
      const std::uint64_t element = found->second;
      for (char32_t target : entry.targets) store_new(out.elements, target, element);
    }
    return std::nullopt;
  }

  // Works in two passes, because the walk takes the primaries of all groups before its first step.
  // An empty group has no anchor in the first pass and is reported when the second pass reaches
  // it.
  std::optional<TailoringError> alphabet() {
    std::vector<std::optional<std::uint64_t>> anchors;
    std::vector<std::optional<std::uint32_t>> primaries;
    for (const TieGroup& group : tailoring.alphabet) {
      anchors.push_back(tie_group_anchor(group, base));
      primaries.push_back(anchors.back() ? std::optional(primary_of(*anchors.back())) : std::nullopt);
    }
    AnchorWalk walk(std::move(primaries));
    for (std::size_t i = 0; i < tailoring.alphabet.size(); ++i) {
      const TieGroup& group = tailoring.alphabet[i];
      if (group.empty()) return TailoringError::malformed("empty tie group");
      std::expected<std::optional<std::uint32_t>, TailoringError> q = walk.step(i);
      if (!q) return std::move(q.error());
      // A primary from the walk wins, and the group then starts at secondary 0x0500. Without one
      // the anchor is dereferenced, so the walk must return an empty value only for a group that
      // has an anchor.
      const std::uint64_t element = *q ? make_element(**q, 0x0500, first_tertiary(group[0])) : *anchors[i];
      if (std::optional<TailoringError> e = group_members(group, element)) return e;
      if (std::optional<TailoringError> e = precomposed(group)) return e;
      if (std::optional<TailoringError> e = equivalents(group)) return e;
    }
    return std::nullopt;
  }

  // The lookup covers everything stored so far, so an entry may build on one listed before it, and
  // the order of the list matters.
  std::optional<TailoringError> derived() {
    for (const DerivedEntry& entry : tailoring.derived) {
      const std::u32string member = code_points_of(entry.member);
      const auto found = member.size() == 1 ? out.elements.find(member[0]) : out.elements.end();
      if (found == out.elements.end())
        return TailoringError::malformed("derived member " + quoted(entry.member) +
                                         " is not a single-codepoint alphabet member");
      const std::optional<std::uint64_t> mark = mark_element(base, entry.mark);
      if (!mark) return TailoringError::malformed("derived mark " + quoted_char(entry.mark) + " has no base secondary");
      // Primary from the member, secondary from the mark, tertiary from the key's own base entry.
      // The member's own secondary is not carried over.
      store_new(out.elements, entry.key,
                make_element(primary_of(found->second), secondary_of(*mark), base_tertiary(base, entry.key, 0x05)));
    }
    return std::nullopt;
  }

  std::optional<TailoringError> digraphs() {
    for (const DigraphRule& rule : tailoring.digraphs) {
      // The match is exact on both code points, case included. The element is copied here, so
      // `pairs` needs no permuting later.
      const auto pair = pairs.find({rule.first, rule.second});
      if (pair == pairs.end())
        return TailoringError::malformed("digraph [" + plain_char(rule.first) + ", " + plain_char(rule.second) +
                                         "] has no matching alphabet entry");
      out.digraphs.push_back(DigraphEntry{pair->second, rule.first, rule.second, rule.case_patterns});
    }
    return std::nullopt;
  }

  std::optional<TailoringError> decompositions() {
    for (const DecompositionEntry& entry : tailoring.decompositions) {
      const std::optional<std::uint64_t> mark = mark_element(base, entry.mark);
      if (!mark)
        return TailoringError::malformed("decomposition mark " + quoted_char(entry.mark) + " has no base secondary");
      out.decompositions.push_back(
          MarkDecomposition{*mark, fold_code_point(fold, entry.key), fold_code_point(fold, entry.base)});
    }
    // Folding can give two entries the same key. The stable sort keeps such entries in listed
    // order and std::unique keeps the first of each run, so the entry listed first wins.
    std::stable_sort(out.decompositions.begin(), out.decompositions.end(),
                     [](const MarkDecomposition& a, const MarkDecomposition& b) { return a.key < b.key; });
    out.decompositions.erase(std::unique(out.decompositions.begin(), out.decompositions.end(),
                                         [](const MarkDecomposition& a, const MarkDecomposition& b) { return a.key == b.key; }),
                             out.decompositions.end());
    return std::nullopt;
  }

  // Needs the finished digraphs and decompositions. With the digraph (c, h) and a decomposition of
  // č to c, the first letters become c and č, and the second letters stay h.
  void letters() {
    for (const DigraphEntry& d : out.digraphs) {
      out.first_letters.push_back(d.first);
      out.second_letters.push_back(d.second);
    }
    // The copies limit the extension to one level: a key added in the loop does not act as a base
    // for another entry, whatever the sort order.
    const std::vector<char32_t> firsts = out.first_letters;
    const std::vector<char32_t> seconds = out.second_letters;
    for (const MarkDecomposition& d : out.decompositions) {
      if (std::find(firsts.begin(), firsts.end(), d.base) != firsts.end()) out.first_letters.push_back(d.key);
      if (std::find(seconds.begin(), seconds.end(), d.base) != seconds.end()) out.second_letters.push_back(d.key);
    }
    for (std::vector<char32_t>* set : {&out.first_letters, &out.second_letters}) {
      std::sort(set->begin(), set->end());
      set->erase(std::unique(set->begin(), set->end()), set->end());
    }
  }
};

}  // namespace

std::optional<std::uint64_t> tie_group_anchor(const TieGroup& group, const BaseTable& base) {
  if (group.empty()) return std::nullopt;
  const std::u32string first = code_points_of(group[0]);
  // A contraction in first place never anchors a group, and later members are not tried instead.
  if (first.size() != 1) return std::nullopt;
  const std::optional<ElementRun> run = base_elements(base, first[0]);
  if (!run || run->size() != 1 || primary_of((*run)[0]) == 0) return std::nullopt;
  return (*run)[0] & ~std::uint64_t{0xFF};
}

std::optional<TailoringError> insert_alphabet_member(std::string_view member, std::uint64_t element,
                                                     std::unordered_map<std::uint32_t, std::uint64_t>& elements,
                                                     PairElements& pairs) {
  const std::u32string cps = code_points_of(member);
  if (cps.size() == 1) {
    // Assignment, so when a member is listed twice the later element replaces the earlier one, and
    // it also replaces a precomposed or equivalent target.
    elements[cps[0]] = element;
  } else if (cps.size() == 2) {
    pairs[{cps[0], cps[1]}] = element;
  } else {
    return TailoringError::malformed("alphabet entry " + quoted(member) + " has more than two codepoints");
  }
  return std::nullopt;
}

std::expected<WeightedTable, TailoringError> build_weighted_table(const JsonTailoring& tailoring, const BaseTable& base,
                                                                  const FoldTable& fold) {
  // No code point may end one rule and begin another. Rules (c, h) and (h, a) fail on h, and since
  // each rule is also compared with itself, a doubled letter such as (l, l) fails too.
  for (const DigraphRule& rule : tailoring.digraphs)
    for (const DigraphRule& other : tailoring.digraphs)
      if (rule.first == other.second) return std::unexpected(TailoringError::ambiguous_digraphs(rule.first));
  Builder b{tailoring, base, fold, {}, {}};
  if (!tailoring.reorder.empty()) {
    std::expected<LeadBytePermutation, TailoringError> permutation = reorder_lead_bytes(base, tailoring.reorder);
    if (!permutation) return std::unexpected(std::move(permutation.error()));
    b.out.reorder = *permutation;
  }
  // The order matters: `alphabet` fills the elements and pairs that `derived` and `digraphs` look
  // up, and letters() needs the lists of the last two steps.
  for (auto step : {&Builder::alphabet, &Builder::derived, &Builder::digraphs, &Builder::decompositions})
    if (std::optional<TailoringError> e = (b.*step)()) return std::unexpected(std::move(*e));
  b.letters();
  // Permuting comes last because the steps copy primaries from stored elements and from the base
  // table. Permuting earlier would mix the two orders or permute a copied weight twice.
  if (b.out.reorder) {
    const LeadBytePermutation& p = *b.out.reorder;
    for (auto& [cp, element] : b.out.elements) element = permuted(element, p);
    for (DigraphEntry& d : b.out.digraphs) d.element = permuted(d.element, p);
    for (MarkDecomposition& d : b.out.decompositions) d.mark_element = permuted(d.mark_element, p);
  }
  b.out.tier = tailoring.tier;
  // `b.out` is a member, not a local variable, so without std::move the whole table would be
  // copied.
  return std::move(b.out);
}

}  // namespace nilvo::farnesk
