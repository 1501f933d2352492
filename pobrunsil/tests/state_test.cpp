/*
 * Pins how state references and state blobs are parsed, and how references resolve against a vault
 * on disk. The parser tests work on plain strings and compare exact error texts. The chain tests
 * build a small vault in SetUp, where a state can be written only once the hash of its predecessor
 * is known, and the head is set last. They then damage files step by step, so the order of
 * statements inside a test matters: later expectations rest on the damage done before them.
 */
#include "pobrunsil/src/state/state.hpp"

#include "nilvo-base/tests/files/scratch_dir.hpp"
#include "pobrunsil/tests/vault_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace nilvo::pobrunsil {
namespace {

using testing::VaultFixture;
using K = StateRef::Kind;

// Turns either outcome into text, so a case that parses when it should be refused shows up as a
// plain mismatch with "(parsed)".
std::string error_of(const std::expected<StateRef, VaultError>& ref) { return ref ? "(parsed)" : ref.error().message(); }

TEST(StateRefs, ParseByForm) {
  // Exactly 64 digits, the one length that is read as a full hash; 63 is still a prefix and 65 is
  // refused.
  const std::string h64(64, 'a');
  struct Case {
    std::string text;
    K kind;
    std::uint64_t back = 0;
  };
  // "20240501" consists of hex digits alone and so is a prefix, while the same date with dashes is
  // a time. The largest step count is UINT64_MAX, and "~" by itself means one step.
  const Case parsed[] = {
      {"current", K::Current}, {"~", K::Back, 1},     {"~0", K::Back, 0},   {"~+2", K::Back, 2},
      {"~18446744073709551615", K::Back, UINT64_MAX}, {"deadbeef", K::Prefix}, {"20240501", K::Prefix},
      {std::string(63, 'f'), K::Prefix}, {h64, K::Hash}, {"2024-05-01", K::At},
  };
  for (const Case& c : parsed) {
    const auto ref = parse_state_ref(c.text);
    // Has to stop the test, because the lines below read through the result.
    ASSERT_TRUE(ref) << c.text << ": " << error_of(ref);
    EXPECT_EQ(ref->kind, c.kind) << c.text;
    if (c.kind == K::Back) {
      EXPECT_EQ(ref->back, c.back) << c.text;
    }
    if (c.kind == K::Prefix) {
      EXPECT_EQ(ref->prefix, c.text);
    }
  }
  // The kind alone would not show that the digits were decoded correctly, so the hash is printed
  // back and compared with its text.
  EXPECT_EQ(bropelik::hash_to_hex(parse_state_ref(h64)->hash), h64);
  // Times are held in nanoseconds: 1714521601 seconds is one second past midnight UTC on that day.
  EXPECT_EQ(parse_state_ref("2024-05-01T00:00:01Z")->at, 1714521601LL * 1'000'000'000);

  const std::string prefix_text = "malformed: hash prefix must be 8..=63 hex digits (or 64 for a full hash): ";
  // The message depends on which form the text resembles. A leading "~" gives the relative
  // message, lowercase hex of a wrong length the prefix one, and a date shape the time one.
  // Uppercase hex resembles none of them and gets the general refusal. The count ending in 616 is
  // UINT64_MAX + 1, so it must be refused rather than wrap to 0.
  const std::pair<std::string, std::string> refused[] = {
      {"~-1", "malformed: bad relative stateref: ~-1"},
      {"~x", "malformed: bad relative stateref: ~x"},
      {"~+", "malformed: bad relative stateref: ~+"},
      {"~-", "malformed: bad relative stateref: ~-"},
      {"~++1", "malformed: bad relative stateref: ~++1"},
      {"~18446744073709551616", "malformed: bad relative stateref: ~18446744073709551616"},
      {"abcdef1", prefix_text + "abcdef1"},
      {std::string(65, 'a'), prefix_text + std::string(65, 'a')},
      {"2024-13-01", "malformed: not an ISO-8601 date or date-time: 2024-13-01"},
      {"ABCDEF12", "malformed: not a stateref: ABCDEF12"},
      {"", "malformed: not a stateref: "},
      {"head", "malformed: not a stateref: head"},
  };
  for (const auto& [text, message] : refused) EXPECT_EQ(error_of(parse_state_ref(text)), message) << text;
}

// Does for blobs what error_of does for references.
std::string blob_error(std::string_view bytes) {
  const auto record = parse_state_blob(bytes);
  return record ? "(parsed)" : record.error().message();
}

TEST(StateBlobs, CheckEveryMemberInOrder) {
  const std::string fact(64, 'c');
  const std::string prev(64, 'b');
  const std::string valid = VaultFixture::state_json(prev, {fact}, 42);
  const auto record = parse_state_blob(valid);
  ASSERT_TRUE(record) << blob_error(valid);
  ASSERT_TRUE(record->previous);
  EXPECT_EQ(bropelik::hash_to_hex(*record->previous), prev);
  ASSERT_EQ(record->added_facts.size(), 1u);
  EXPECT_EQ(bropelik::hash_to_hex(record->added_facts[0]), fact);
  EXPECT_EQ(record->created_at_ns, 42);

  // Other spacing and extra members: another blob, the same record.
  const std::string spaced = " {\"extra\": {\"x\": [1.5]},\r\n\t\"type\" : \"state\", \"version\": 1, \"previous\": \"" + prev +
                             "\", \"added_facts\": [\"" + fact + "\"], \"created_at_ns\": 42}\n ";
  const auto again = parse_state_blob(spaced);
  ASSERT_TRUE(again) << blob_error(spaced);
  EXPECT_EQ(again->previous, record->previous);
  EXPECT_EQ(again->added_facts, record->added_facts);
  // A state is named by the digest of its bytes, so equal records can still be two different
  // states.
  EXPECT_NE(bropelik::blake3_digest(spaced), bropelik::blake3_digest(valid));

  // The optional is spelled out because state_json has two overloads, and a bare nullopt with {}
  // would fit both.
  const auto genesis = parse_state_blob(VaultFixture::state_json(std::optional<std::string>(), {}, -5));
  ASSERT_TRUE(genesis);
  EXPECT_FALSE(genesis->previous);
  EXPECT_EQ(genesis->created_at_ns, -5);

  // Builds a blob from raw JSON pieces; an empty piece leaves its member out. Every piece added
  // ends in a comma, and the last comma is overwritten by the closing brace, so at least one piece
  // must be given.
  const auto with = [&](std::string_view version, std::string_view type, std::string_view previous,
                        std::string_view added, std::string_view created) {
    std::string out = "{";
    if (!type.empty()) out += "\"type\":" + std::string(type) + ",";
    if (!version.empty()) out += "\"version\":" + std::string(version) + ",";
    if (!previous.empty()) out += "\"previous\":" + std::string(previous) + ",";
    if (!added.empty()) out += "\"added_facts\":" + std::string(added) + ",";
    if (!created.empty()) out += "\"created_at_ns\":" + std::string(created) + ",";
    out.back() = '}';
    return out;
  };
  // Valid values for the other members, so that a case below differs from a readable blob in one
  // place.
  const std::string t = "\"state\"", n = "null", a = "[]", c = "7";
  // The right length with one uppercase digit at the end, so the refusal comes from the character
  // check and not from the length check.
  const std::string upper = "\"" + std::string(63, 'a') + "A\"";
  // 18446744073709551617 is 2^64 + 1 and would pass as version 1 if it wrapped to 64 bits.
  // 9223372036854775808 is one above INT64_MAX. "1.0" and "-0" equal whole numbers in value, but
  // are refused for the way they are written.
  const std::pair<std::string, std::string> refused[] = {
      {with("1.0", t, n, a, c), "version != 1"},
      {with("18446744073709551617", t, n, a, c), "version != 1"},
      {with("18446744073709551615", t, n, a, c), "version != 1"},
      {with("\"1\"", t, n, a, c), "version != 1"},
      {with("", t, n, a, c), "version != 1"},
      {with("1", "\"State\"", n, a, c), "type != \"state\""},
      {with("1", "", n, a, c), "type != \"state\""},
      {with("1", t, "", a, c), "missing previous"},
      {with("1", t, "7", a, c), "missing previous"},
      {with("1", t, "\"xyz\"", a, c), "bad previous: hash must be 64 hex digits"},
      {with("1", t, n, "{}", c), "missing added_facts"},
      {with("1", t, n, "", c), "missing added_facts"},
      {with("1", t, n, "[1]", c), "non-string fact hash"},
      {with("1", t, n, "[" + upper + "]", c), "bad fact hash: hash contains invalid character (must be lowercase hex)"},
      {with("1", t, n, a, "1.5"), "missing created_at_ns"},
      {with("1", t, n, a, "9223372036854775808"), "missing created_at_ns"},
      {with("1", t, n, a, "-0"), "missing created_at_ns"},
      {with("1", t, n, a, ""), "missing created_at_ns"},
  };
  for (const auto& [bytes, text] : refused) EXPECT_EQ(blob_error(bytes), "malformed: state blob: " + text) << bytes;
  // The lowest 64-bit value is still in range; its magnitude is one more than that of the highest,
  // so negating a parsed positive number would not reach it.
  EXPECT_EQ(parse_state_blob(with("1", t, n, a, "-9223372036854775808")).value().created_at_ns, INT64_MIN);

  // The written form and the same members spaced read to one record, facts in order.
  std::vector<std::string> many;
  // Sixteen hashes that all differ, so a dropped, repeated or swapped fact shows at its index.
  for (char c : std::string("0123456789abcdef")) many.push_back(std::string(64, c));
  const std::string written = VaultFixture::state_json(prev, many, 1'700'000'000'000'000'123);
  std::string loose = written;
  // Puts a space after the colon of each member. The step of 3 passes the quote, the colon and the
  // new space; without it the search would find the same colon again and never end.
  for (std::size_t at = 0; (at = loose.find("\":", at)) != std::string::npos; at += 3) loose.insert(at + 2, " ");
  for (const std::string& bytes : {written, loose + "\n"}) {
    const auto read = parse_state_blob(bytes);
    ASSERT_TRUE(read) << blob_error(bytes);
    ASSERT_EQ(read->added_facts.size(), many.size()) << bytes;
    for (std::size_t i = 0; i < many.size(); ++i) EXPECT_EQ(bropelik::hash_to_hex(read->added_facts[i]), many[i]);
    EXPECT_EQ(read->created_at_ns, 1'700'000'000'000'000'123);
  }
  EXPECT_EQ(blob_error(written + "x"), "malformed: state blob is not JSON: trailing characters at line 1 column " +
                                          std::to_string(written.size() + 1));
  // A comma before "]" must fail as JSON, ahead of the checks on members. The comparison takes the
  // first 32 characters and leaves the reader's own wording open.
  EXPECT_EQ(blob_error(with("1", t, n, "[\"" + std::string(64, 'a') + "\",]", c)).substr(0, 32),
            "malformed: state blob is not JSO");

  EXPECT_EQ(blob_error("[1]"), "malformed: state blob is not an object");
  EXPECT_TRUE(blob_error("{} x").starts_with("malformed: state blob is not JSON: trailing characters")) << blob_error("{} x");
  // A form feed is not JSON whitespace. The NUL case needs its explicit length, since a string
  // made from the bare literal would end before the NUL and be a valid "{}".
  for (const std::string& trailing : {std::string("{}\f"), std::string("{}\0", 3), std::string("{}{}")})
    EXPECT_TRUE(blob_error(trailing).starts_with("malformed: state blob is not JSON: ")) << blob_error(trailing);
  // One level more than the 128 that are accepted below, which pins the nesting limit from both
  // sides.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_TRUE(blob_error(deep).starts_with("malformed: state blob is not JSON: ")) << blob_error(deep);
  // 128 levels read; the value is then not an object.
  EXPECT_EQ(blob_error(std::string(128, '[') + std::string(128, ']')), "malformed: state blob is not an object");
}

// Gives each test a vault with the chain h3_ -> h2_ -> h1_ and a separate state s_ that nothing on
// the chain refers to. The vault is optional because its path comes from dir_, which is used only
// after the base SetUp has run.
class ChainTest : public nilvo::testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    vault_.emplace(dir_ / "v");
    f1_ = vault_->fact("core/mime", testing::v7_id(1), "{}");
    h1_ = vault_->state(std::nullopt, {f1_}, 1000);
    h2_ = vault_->state(h1_, {}, 2000);
    h3_ = vault_->state(h2_, {}, 3000);
    // Older than the whole chain and without a predecessor, so it can tell lookups that search the
    // chain from those that go straight to the store.
    s_ = vault_->state(std::nullopt, {}, 500);
    vault_->set_head(h3_);
  }
  // Folds hash and error into one string, so the tables can list either as the expected outcome.
  std::string resolved(std::string_view text) const {
    const auto hash = resolve_state_ref(vault_->store(), text);
    return hash ? bropelik::hash_to_hex(*hash) : hash.error().message();
  }

  std::optional<VaultFixture> vault_;
  ContentHash f1_, h1_, h2_, h3_, s_;
};

TEST_F(ChainTest, HeadAndWalk) {
  // Taken once, before any damage; the checks below therefore also require reads to see the files
  // as they are at the time of the call.
  const auto store = vault_->store();
  EXPECT_EQ(read_head(store).value(), h3_);
  const auto chain = walk_chain(store, h3_);
  ASSERT_TRUE(chain) << chain.error().message();
  ASSERT_EQ(chain->size(), 3u);
  EXPECT_EQ((*chain)[0].hash, h3_);
  EXPECT_EQ((*chain)[1].hash, h2_);
  EXPECT_EQ((*chain)[2].hash, h1_);
  EXPECT_EQ((*chain)[2].record.added_facts, std::vector<ContentHash>{f1_});

  // The digits are right, but the added newline makes 65 bytes, and the head is not trimmed.
  vault_->set_head_bytes(hash_to_hex(h3_) + "\n");
  EXPECT_EQ(read_head(store).error().message(), "integrity error: head pinax bytes are not 64 lowercase hex digits");
  vault_->set_head_bytes(std::string(64, 'A'));
  EXPECT_EQ(read_head(store).error().message(), "integrity error: head pinax bytes are not 64 lowercase hex digits");
  std::filesystem::remove(dir_ / "v/cella/pinakes/head");
  EXPECT_EQ(read_head(store).error().message(), "not found: head pinax (not a vault?)");
  EXPECT_EQ(resolved("current"), "not found: head pinax (not a vault?)");
  // Even a full hash needs a head: the cell of h1_ is still there, yet the lookup fails without
  // one.
  EXPECT_EQ(resolved(hash_to_hex(h1_)), "not found: head pinax (not a vault?)");

  // The digest of bytes that were never stored, so no cell has this name.
  const ContentHash missing = bropelik::blake3_digest("nothing");
  vault_->set_head(missing);
  EXPECT_EQ(walk_chain(store, missing).error().message(), "not found: state " + hash_to_hex(missing));
  // h3_ still loads, so the walk fails one step later and names h2_, the state that does not
  // verify, rather than the one it started from.
  vault_->alter(h2_);
  EXPECT_EQ(walk_chain(store, h3_).error().message(), "integrity error: state " + hash_to_hex(h2_));
  EXPECT_EQ(load_state(store, h2_).error().variant(), VaultError::Variant::Integrity);
  // An unreadable meta is a substrate error, kept apart from the integrity error for bytes that do
  // not match their name.
  vault_->damage_meta(h1_);
  EXPECT_EQ(load_state(store, h1_).error().message(), "substrate error: malformed meta file in cella");
}

TEST_F(ChainTest, CycleEndsTheWalk) {
  // Cells named freely: only a store that does not verify can hold a cycle.
  const std::string a(64, 'a'), b(64, 'b');
  vault_->put_named(a, VaultFixture::state_json(b, {}, 2));
  vault_->put_named(b, VaultFixture::state_json(a, {}, 1));
  vault_->set_head_bytes(a);
  const auto store = vault_->store(false);
  const auto head = *bropelik::hash_from_hex(a);
  // The walk meets a, then b, then a again, and reports the first state seen twice.
  EXPECT_EQ(walk_chain(store, head).error().message(), "integrity error: state chain cycle at " + a);
  // Five steps would go round the cycle, so this fails, while "~1" stops at b before the cycle
  // closes.
  EXPECT_EQ(resolve_state_ref(store, "~5").error().message(), "integrity error: state chain cycle at " + a);
  EXPECT_EQ(hash_to_hex(resolve_state_ref(store, "~1").value()), b);
}

TEST_F(ChainTest, ReferencesResolveOnTheChain) {
  const std::string h1 = hash_to_hex(h1_), h2 = hash_to_hex(h2_), h3 = hash_to_hex(h3_), s = hash_to_hex(s_);
  // Counting from the head, h3 is step 0, h2 step 1 and h1 step 2, so "~3" is one too many. The
  // separate state resolves by its full hash but not by a prefix, because prefixes are matched on
  // the chain. Likewise 999 ns finds nothing, although that state was made at 500 ns: the oldest
  // on the chain is from 1000. At 2500 ns the answer is h2, made at 2000.
  const std::pair<std::string, std::string> cases[] = {
      {"~", h2}, {"~1", h2}, {"~0", h3}, {"current", h3}, {"~+2", h1}, {"~2", h1},
      {"~3", "not found: chain has no 3 predecessors"},
      {"~5", "not found: chain has no 5 predecessors"},
      {h2.substr(0, 12), h2},
      {s, s},
      {s.substr(0, 8), "not found: no state matches prefix " + s.substr(0, 8)},
      {"1970-01-01T00:00:00.000002Z", h2},
      {"1970-01-01T00:00:00.0000025Z", h2},
      {"1970-01-01T00:00:00.000001Z", h1},
      {"1970-01-01T00:00:00.000000999Z", "not found: no state at or before 1970-01-01T00:00:00.000000999Z"},
      {"1969-12-31", "not found: no state at or before 1969-12-31"},
      {"x", "malformed: not a stateref: x"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(resolved(text), expected) << text;

  // The state reached last is not loaded; "current" loads nothing.
  vault_->remove(h2_);
  // The hash of h2 stands in the record of h3, so one step needs no cell for h2; a second step has
  // to read it.
  EXPECT_EQ(resolved("~1"), h2);
  EXPECT_EQ(resolved("~2"), "not found: state " + h2);
  vault_->remove(h3_);
  EXPECT_EQ(resolved("current"), h3);
  EXPECT_EQ(resolved("~0"), h3);

  // A full hash whose blob fails verification is not found, whatever the failure.
  vault_->alter(s_);
  EXPECT_EQ(resolved(s), "not found: state " + s);
}

TEST_F(ChainTest, PrefixMatchesListNewestFirst) {
  // Two chain states sharing eight digits, named freely in a store that does not verify.
  const std::string x = "abcd1234" + std::string(56, '1');
  const std::string y = "abcd1234" + std::string(56, '2');
  const std::string z = "abcd9999" + std::string(56, '3');
  // The typed empty vector picks the text overload of state_json; nullopt alone would not settle
  // it.
  vault_->put_named(z, VaultFixture::state_json(std::nullopt, std::vector<std::string>{}, 1));
  vault_->put_named(y, VaultFixture::state_json(z, {}, 2));
  vault_->put_named(x, VaultFixture::state_json(y, {}, 3));
  vault_->set_head_bytes(x);
  const auto store = vault_->store(false);
  const auto ambiguous = resolve_state_ref(store, "abcd1234");
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error().variant(), VaultError::Variant::Ambiguous);
  // The matches are listed from the head backwards, x before y.
  EXPECT_EQ(ambiguous.error().message(), "ambiguous prefix abcd1234: matches " + x + " " + y);
  // One more digit is enough to leave a single match.
  EXPECT_EQ(hash_to_hex(resolve_state_ref(store, "abcd12341").value()), x);
}

TEST(StateTimes, FirstAtOrBeforeTakesChainOrder) {
  // Times going backwards: the first entry from the start not after T, not the latest.
  std::vector<ChainEntry> chain(3);
  chain[0].record.created_at_ns = 10;
  chain[1].record.created_at_ns = 30;
  chain[2].record.created_at_ns = 5;
  // The results are compared as pointers, so the function must return an entry of the caller's own
  // chain and not a copy. For 40 every entry qualifies and the first wins, though 30 is nearer.
  // For 9 the entries 10 and 30 are too late, which leaves 5.
  EXPECT_EQ(first_at_or_before(chain, 40), &chain[0]);
  EXPECT_EQ(first_at_or_before(chain, 9), &chain[2]);
  EXPECT_EQ(first_at_or_before(chain, 4), nullptr);
  // An empty chain gives null, just like a time before every entry.
  EXPECT_EQ(first_at_or_before({}, 4), nullptr);
}

}  // namespace
}  // namespace nilvo::pobrunsil
