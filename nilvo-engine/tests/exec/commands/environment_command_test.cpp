// "@| prefix:command" over the whole context: a test library that records
// what it is handed, and an exec directory of sh scripts.

#include "nilvo-engine/src/exec/commands/commands.hpp"
#include "nilvo-engine/src/exec/commands/stages.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/commands/stage_fixture.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;
namespace fs = std::filesystem;

// Declares every command it is asked about (options limit with alias -n, and
// lim) and answers each call with `answer`, keeping the last call.
class RecordingLibrary final : public Library {
 public:
  explicit RecordingLibrary(std::string name) : name_(std::move(name)) {}

  std::string_view name() const override { return name_; }
  // Refuses the one name "missing" and accepts the rest, so a test chooses the outcome by the
  // command it writes. The refusal text begins with the library's own name, which is why tests on
  // "lex" expect "lex has no command 'missing'".
  std::expected<CommandSynopsis, std::string> command(std::string_view command) const override {
    if (command == "missing") return std::unexpected(name_ + " has no command 'missing'");
    CommandSynopsis synopsis;
    synopsis.name = std::string(command);
    // lim is also the start of limit, so a test that writes --lim and gets lim back shows that the
    // word was matched whole, not by prefix.
    synopsis.options = {OptionDecl{"limit", "-n", true}, OptionDecl{"lim", std::nullopt, false}};
    return synopsis;
  }
  std::expected<Value, LibraryError> call(std::string_view command, CommandCall call) override {
    ++calls;
    last_command = std::string(command);
    // The copy has to come before the move into last: after that, call holds nothing dependable,
    // which is why respond is given last instead.
    seen.push_back(call);
    last = std::move(call);
    return respond ? respond(last) : answer;
  }
  std::optional<std::string> check_usable() const override { return std::nullopt; }

  // Starts as Null; the fixture replaces it with a list of x, y and z, and a test may put an error
  // here instead.
  std::expected<Value, LibraryError> answer = Value();
  // When set, answers each call in place of `answer`.
  std::function<std::expected<Value, LibraryError>(const CommandCall&)> respond;
  // Grows by one entry per call and is not emptied here, so a test that runs several stages and
  // counts entries clears it between them.
  std::vector<CommandCall> seen;
  int calls = 0;
  std::string last_command;
  CommandCall last;

 private:
  std::string name_;
};

// Null by itself comes out as an empty text, while Null inside a list or record is spelled "null".
// An expected "" may therefore stand for a Null topic as well as for an empty Text.
std::string command_text(const Value& value) { return value_to_text(value); }

// A capsa without a topic shows as "<node>", which keeps it apart from a capsa whose topic is Null
// or empty and shows as "".
Strings command_topics(const Context& context) {
  Strings out;
  for (const Capsa& capsa : context) out.push_back(capsa.topic ? command_text(*capsa.topic) : "<node>");
  return out;
}

// Each test gets its own node tree, recording library and temporary directory of scripts. The run
// helpers turn a stage's text into one dispatched stage, so a test body states the stage, the
// context and what should come out.
class EnvironmentCommand : public ::testing::Test {
 protected:
  EnvironmentCommand() {
    add_kinds_tree(source);
    // The absent label makes n4 the node without a name, used where a stage has to write or hand
    // over a node that has none.
    source.add(n4, node_a, std::nullopt);
    // mkdtemp overwrites the X characters in place, so it needs a writable string; afterwards
    // pattern holds the real directory name.
    std::string pattern = (fs::temp_directory_path() / "nilvo-agg-env-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary directory";
    dir = pattern;
    // Prints one bracketed line per argument, which makes word borders, order and empty arguments
    // visible: the words "-n" and "5" give [-n] and [5], a single word gives [-n=5].
    script("args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done");
    // The command substitution drops trailing line feeds, so the input "a\nb\n" is printed as
    // "<a", then "b>". A line feed at the very end of the input does not show here; the bytes
    // script counts it.
    script("input", "printf '<%s>\\n' \"$(cat)\"");
    // The doubled backslashes leave \r and \n as escapes in the script file, where the shell's
    // printf turns them into the real bytes. The same holds for the other printf scripts.
    script("crlf", "printf 'a\\r\\nb\\n'");
    script("blank", "printf 'a\\n\\nb'");
    script("nothing", "true");
    script("crcrlf", "printf 'a\\r\\r\\nb'");
    script("trailing", "printf 'x\\n\\n'");
    script("bare", "printf x");
    script("fails", "exit 1");
    script("xcrlf", "printf 'x\\r\\n'");
    script("xfeeds", "printf 'x\\n\\n'");
    script("xcr", "printf 'x\\r'");
    script("xcrcrlf", "printf 'x\\r\\r\\n'");
    script("blankcrlf", "printf 'a\\r\\n\\r\\nb\\n'");
    script("feed", "printf '\\n'");
    // Some versions of wc pad the count with blanks; tr removes them so that the output is the
    // bare number.
    script("bytes", "wc -c | tr -d ' '");
    library->answer = list_value({Value::text("x"), Value::text("y"), Value::text("z")});
  }
  // The overload with an error code reports a failed removal through that code, so it does not
  // throw out of a destructor.
  ~EnvironmentCommand() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // The stream is a temporary that is flushed and closed at the end of its statement. The file is
  // therefore complete before it is made executable and before a stage starts it.
  void script(const std::string& name, const std::string& body) {
    const std::string path = (dir / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
  }

  // Built afresh for each run, so a test can fill more_environments at any point before the run
  // that needs it. "lex" is on purpose both a library and a mounted shell environment; the tests
  // rely on the library being the one that answers.
  RunSettings settings() {
    RunSettings s;
    s.libraries = {library};
    s.environments = {EnvironmentEntry{"lex", "shell:", true}, EnvironmentEntry{"bin", "exec:" + dir.string(), false}};
    s.environments.insert(s.environments.end(), more_environments.begin(), more_environments.end());
    return s;
  }

  StageEnv env() { return StageEnv{&source, &state, nullptr, nullptr}; }

  // The one stage of "/x @| <stage>" over the context, in a run frame of its own.
  Context run(std::string_view stage_text, Context context, std::optional<std::string>* error = nullptr) {
    return run_after("@|", stage_text, std::move(context), error);
  }

  // The same after the plain pipe: once per capsa.
  Context run_each(std::string_view stage_text, Context context, std::optional<std::string>* error = nullptr) {
    return run_after("|", stage_text, std::move(context), error);
  }

  // Parses a whole query, because the pipe in front of the stage decides between one call for the
  // context and one call per capsa. Text that does not give exactly one stage fails the test and
  // returns an empty context.
  Context run_after(std::string_view pipe, std::string_view stage_text, Context context,
                    std::optional<std::string>* error) {
    std::optional<Query> query = parse_text("/x " + std::string(pipe) + " " + std::string(stage_text));
    if (!query || query->pipeline.size() != 1) {
      ADD_FAILURE() << "no single stage in " << stage_text;
      return {};
    }
    return run_stage(query->pipeline.front(), std::move(context), error);
  }

  // With an error pointer, the recorded error, or its absence, overwrites whatever an earlier run
  // left there. Without one, a recorded error fails the test, so callers that pass none also
  // assert that the stage recorded nothing.
  Context run_stage(const Push& stage, Context context, std::optional<std::string>* error = nullptr) {
    RunFrameScope frame(settings());
    set_stage_ordinal(0, 1);  // stage 2 runs
    Context out = dispatch_command(stage, std::move(context), env());
    // Taken while the run frame is still in scope, since frame is local to this call and ends with
    // it.
    std::optional<std::string> recorded = take_frame_error();
    if (error != nullptr) {
      *error = std::move(recorded);
    } else if (recorded) {
      ADD_FAILURE() << stage_text_of(stage) << ": " << *recorded;
    }
    return out;
  }

  static std::string stage_text_of(const Push& stage) { return stage.call() ? stage.call()->name : "?"; }

  // Value capsae all stand at node_a, which has no w of its own. That is why "::w" read over them
  // gives Null, or an empty word for a program.
  static Context topics(std::vector<Value> values) {
    Context context;
    for (Value& value : values) context.push_back(new_capsa(node_a, std::move(value)));
    return context;
  }

  ValueSource source;
  JoinState state;
  // Shared with the settings of each run, so the object the stage calls is the same one the test
  // configures and inspects.
  std::shared_ptr<RecordingLibrary> library = std::make_shared<RecordingLibrary>("lex");
  std::vector<EnvironmentEntry> more_environments;
  fs::path dir;
};

TEST_F(EnvironmentCommand, ALibraryGetsTheWholeContextOnceAndItsAnswerSplits) {
  Context context = topics({Value::integer(1), Value::text("t")});
  context.push_back(new_capsa(n1, std::nullopt));
  // The register carries a node of its own, n2, which does not appear in the sample expected
  // below: a register's nodes do not enter the outputs' sample.
  Register shared{node_set_of_node(n2, 1), "k", Value::integer(7), node_a, 1};
  for (Capsa& capsa : context) capsa.registers = {shared};
  // On one capsa of three, so it is not common to the context and must not reach the outputs; k,
  // which all three hold, must.
  context[1].registers.push_back(Register{{}, "only", Value::integer(1), node_a, 1});
  context[0].nodes = node_set_of_node(n3, 1);

  // A library named like a mounted environment is the one asked.
  Context out = run("lex:count(::w; -n=5 --lim ---x)", std::move(context));
  EXPECT_EQ(library->calls, 1);
  EXPECT_EQ(library->last_command, "count");
  EXPECT_TRUE(library->last.aggregate);
  ASSERT_TRUE(library->last.input);
  // A node capsa goes as its record.
  EXPECT_EQ(command_text(*library->last.input), "@(1; \"t\"; %(name = \"n1\"; text = null))");
  // The arguments were read once, over the gathered context (at its first anchor).
  EXPECT_EQ(shown(library->last.arguments), (Strings{"null"}));
  Strings words;
  for (const GivenOption& option : library->last.options)
    words.push_back(option.word + (option.value ? "=" + command_text(*option.value) : ""));
  // -n is the alias of limit and keeps its value 5, --lim is a declared name given without a
  // value, and ---x is undeclared and just loses its dashes.
  EXPECT_EQ(words, (Strings{"limit=5", "lim", "x"}));

  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(command_topics(out), (Strings{"x", "y", "z"}));
  for (const Capsa& capsa : out) {
    EXPECT_EQ(capsa.anchor, node_a);
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(capsa.registers[0].name, std::optional<std::string>("k"));
    // What the argument read (w at the gathered anchor), the value capsa's
    // own sample, then the node capsa's node at this stage.
    EXPECT_EQ(sampled_nodes(capsa.nodes.sample), (Nodes{node_a, n3, n1}));
    // The node capsa's own node is paired with the running stage, 2, although the n3 placed in the
    // first capsa's set came in with ordinal 1.
    EXPECT_EQ(capsa.nodes.sample.refs()[2].ordinal, 2u);
    EXPECT_TRUE(capsa.piped.empty());
  }
}

TEST_F(EnvironmentCommand, OutputsCarryTheSharedRegistersAndTheStagesSampleOnly) {
  // Node 80 has a label and a text and no properties; n4 has no label; 70..76 are unknown.
  source.add(80, node_a, "lbl");
  source.set_text(80, Value::text("body"));
  // Nine nodes, one more than a sample keeps: 80 to 75 in this order are the first eight, and 76
  // is left to the further count.
  std::vector<NodeId> nine = {80, n4};
  for (NodeId node = 70; node < 77; ++node) nine.push_back(node);
  Context context = node_capsae(nine);
  const Register s{{}, "s", Value::integer(1), node_a, 1};
  for (Capsa& capsa : context) {
    capsa.registers = {s};
    capsa.captures.push_back("c");
    capsa.named_captures.emplace_back("n", "c");
    capsa.piped.push_back(new_capsa(n2, std::nullopt));
  }
  // On the first capsa alone, so it shows that outputs do not simply inherit the registers of the
  // capsa whose anchor they take.
  context[0].registers.push_back(Register{{}, "t", Value::integer(2), node_a, 1});

  for (const char* stage : {"lex:c", "bin:input"}) {
    SCOPED_TRACE(stage);
    library->answer = list_value({Value::integer(1), Value::integer(2), Value::integer(3)});
    // context is passed as a copy, so both stages start from the same nine capsae.
    const Context out = run(stage, context);
    // Three library values; one line from the program (its input names only the first node).
    ASSERT_EQ(out.size(), std::string(stage) == "lex:c" ? 3u : 1u);
    for (const Capsa& capsa : out) {
      EXPECT_EQ(capsa.anchor, 80u);
      ASSERT_EQ(capsa.registers.size(), 1u);
      EXPECT_EQ(capsa.registers[0].name, std::optional<std::string>("s"));
      EXPECT_TRUE(capsa.captures.empty() && capsa.named_captures.empty() && capsa.piped.empty());
      EXPECT_EQ(sampled_nodes(capsa.nodes.sample), (Nodes{80, n4, 70, 71, 72, 73, 74, 75}));
      EXPECT_EQ(capsa.nodes.sample.further(), 1u);
    }
  }
  // The program stage never calls the library, so last still holds what "lex:c" was handed in the
  // first round.
  ASSERT_TRUE(library->last.input && library->last.input->is(ValueTag::List));
  const List& records = library->last.input->as_list();
  ASSERT_EQ(records.size(), 9u);
  EXPECT_EQ(command_text(records[0]), "%(name = \"lbl\"; text = \"body\")");
  EXPECT_EQ(command_text(records[1]), "%(name = null; text = null)");
}

// A single List topic is handed over as it is, while other contexts are gathered into a List. On
// the way back a List gives one output per element, so an empty List gives none, and any other
// value, Null included, gives one.
TEST_F(EnvironmentCommand, TheLibrarysInputAndAnswerShapes) {
  struct Case {
    const char* what;
    const char* stage;
    std::vector<Value> topics;
    Value answer;
    std::optional<std::string> input;  // none: no input handed
    Strings out;
  };
  std::vector<Case> cases;
  cases.push_back({"one List passes unwrapped", "lex:c", {list_value({Value::integer(1), Value::integer(2)})},
                   Value::integer(3), "@(1; 2)", {"3"}});
  cases.push_back({"one Text is wrapped", "lex:c", {Value::text("a")}, Value(), "@(\"a\")", {""}});
  cases.push_back({"an empty context hands an empty List", "lex:c", {}, list_value({}), "@()", {}});
  cases.push_back({"$_ as an argument: no input", "lex:c($_)", {}, Value::text("r"), std::nullopt, {"r"}});
  cases.push_back({"$_ as an option's value: no input", "lex:c(--limit=$_)", {Value::integer(1)}, Value::integer(0),
                   std::nullopt, {"0"}});
  for (Case& c : cases) {
    library->answer = c.answer;
    // Has to be read before the topics are moved into the context, because the anchor check below
    // still needs it.
    const bool empty = c.topics.empty();
    Context out = run(c.stage, topics(std::move(c.topics)));
    // Comparing optionals keeps "no input" apart from the empty List, which would be shown as
    // "@()".
    EXPECT_EQ(library->last.input ? std::optional<std::string>(command_text(*library->last.input)) : std::nullopt, c.input)
        << c.what;
    EXPECT_EQ(command_topics(out), c.out) << c.what;
    // An empty context's outputs stand at the root.
    for (const Capsa& capsa : out) EXPECT_EQ(capsa.anchor, empty ? source.root() : node_a) << c.what;
  }
  // "$_" over the empty context reads the gathered empty List.
  EXPECT_EQ(shown(library->last.arguments), (Strings{}));
}

TEST_F(EnvironmentCommand, LibraryFailuresAreRecordedAndGiveNothing) {
  std::optional<std::string> error;
  // Fatal or not, behind "@|" the error ends the stage.
  for (const bool fatal : {true, false}) {
    library->answer = std::unexpected(LibraryError{fatal, "bad input"});
    EXPECT_TRUE(run("lex:count", topics({Value::integer(1)}), &error).empty()) << fatal;
    // Behind "@|" the message is prefixed with the stage's name. A fatal error behind the plain
    // pipe is recorded bare, as the per-capsa error test expects.
    EXPECT_EQ(error, "lex:count: bad input") << fatal;
  }

  // A command the library refuses: its message, nothing evaluated or called.
  const int calls = library->calls;
  EXPECT_TRUE(run("lex:missing(::w)", topics({Value::integer(1)}), &error).empty());
  EXPECT_EQ(error, "lex has no command 'missing'");
  EXPECT_EQ(library->calls, calls);
  // "::w" would have left a read in the source, so an empty record shows that the command is
  // looked up before its arguments are evaluated.
  EXPECT_TRUE(source.reads.empty());

  // The first colon splits: library lex, command "a:b".
  Push stage{AggStage{Call{"lex:a:b", {}}}};
  library->answer = Value::integer(1);
  run_stage(stage, {});
  EXPECT_EQ(library->last_command, "a:b");
}

TEST_F(EnvironmentCommand, AProgramGetsTextArgumentsAndALinePerCapsa) {
  // --name=value stays one word, any other option with a value two, a switch one.
  Context out = run("bin:args(\"p\"; ::w; --limit=5 -n=5 -v)", topics({Value::integer(1)}));
  // Options come before the operands although they were written after them, and -n stays -n: names
  // and aliases are mapped for libraries, not for programs. The last word is empty because w is
  // Null at node_a.
  EXPECT_EQ(command_topics(out), (Strings{"[--limit=5]", "[-n]", "[5]", "[-v]", "[p]", "[]"}));

  Fields fields;
  fields.push_back(Field{"k", Value::integer(1)});
  Context context = topics({Value::record(std::move(fields)), Value::integer(2), Value(), list_value({Value::text("q")})});
  context.push_back(new_capsa(n4, std::nullopt));  // no name: an empty line
  context.push_back(new_capsa(n1, std::nullopt));
  out = run("bin:input", std::move(context));
  // Six capsae give six lines, with the script's "<" before the first and ">" after the last.
  // Records and lists are written as JSON, a number as its digits, Null as an empty line, and a
  // node as its name.
  EXPECT_EQ(command_topics(out), (Strings{"<{\"k\": 1}", "2", "", "[\"q\"]", "", "n1>"}));
  for (const Capsa& capsa : out) EXPECT_TRUE(capsa.nodes.parts == nullptr || capsa.nodes.parts->empty());

  // An empty context: the program runs once on empty input.
  EXPECT_EQ(command_topics(run("bin:input", {})), (Strings{"<>"}));
}

TEST_F(EnvironmentCommand, AProgramsOutputSplitsIntoLines) {
  struct Case {
    const char* program;
    Strings out;
  };
  // Carriage returns directly before a line feed go with it, however many: "x\r\r\n" is the one
  // line "x". A line feed ends a line rather than starting another, so "x" and "x\n" both mean one
  // line, "x\n\n" means "x" and an empty one, and no output means no line.
  for (const Case& c : {Case{"crlf", {"a", "b"}}, Case{"blank", {"a", "", "b"}}, Case{"nothing", {}},
                        Case{"xcrcrlf", {"x"}}, Case{"blankcrlf", {"a", "", "b"}}, Case{"feed", {""}},
                        Case{"crcrlf", {"a", "b"}}, Case{"trailing", {"x", ""}}, Case{"bare", {"x"}}}) {
    EXPECT_EQ(command_topics(run(std::string("bin:") + c.program, topics({Value::integer(1)}))), c.out) << c.program;
  }
  // A failing program ends the run with the runner's message and no capsae.
  std::optional<std::string> error;
  EXPECT_TRUE(run("bin:fails", topics({Value::integer(1)}), &error).empty());
  ASSERT_TRUE(error);
  // The wording belongs to the runner; the test asks just that the message names the program.
  EXPECT_NE(error->find("fails"), std::string::npos) << *error;
}

TEST_F(EnvironmentCommand, TwelveNodesKeepTheFirstEightInTheSample) {
  Context context;
  for (NodeId node = 20; node < 32; ++node) {
    source.add(node, node_a, "c" + std::to_string(node));
    context.push_back(new_capsa(node, std::nullopt));
  }
  // Without an output line there is no capsa that could carry the sample, so the same twelve nodes
  // are sent again to a library that answers once.
  const Context out = run("bin:nothing", std::move(context));
  EXPECT_TRUE(out.empty());  // no output lines
  library->answer = Value::integer(1);
  Context again;
  for (NodeId node = 20; node < 32; ++node) again.push_back(new_capsa(node, std::nullopt));
  const Context answered = run("lex:c", std::move(again));
  ASSERT_EQ(answered.size(), 1u);
  // Nodes 20 to 27 are kept in context order; the remaining four, 28 to 31, are counted and not
  // listed.
  EXPECT_EQ(sampled_nodes(answered[0].nodes.sample), (Nodes{20, 21, 22, 23, 24, 25, 26, 27}));
  EXPECT_EQ(answered[0].nodes.sample.further(), 4u);
}

// ---------------------------------------------------------------- once per capsa

TEST_F(EnvironmentCommand, PerCapsaALibraryIsCalledOnceForEachCapsaInPlace) {
  Context context = topics({Value::integer(1), Value::text("t")});
  context.push_back(new_capsa(n1, std::nullopt));
  Register kept{{}, "k", Value::integer(7), node_a, 1};
  for (Capsa& capsa : context) {
    capsa.registers = {kept};
    // The old set has both a part and the node n3 inside it. The output must drop the part and
    // still list n3 in its sample.
    capsa.nodes = node_set_from_parts({NodePart{"0", node_set_of_node(n3, 1)}});
  }
  // Echoes the input and the number of arguments, so each output topic tells what its own call
  // received: topic 1 with one argument comes back as "@(1; 1)".
  library->respond = [](const CommandCall& call) -> std::expected<Value, LibraryError> {
    const auto given = static_cast<std::int64_t>(call.arguments.size());
    return list_value({call.input ? *call.input : Value::text("none"), Value::integer(given)});
  };
  // The argument reads w at each capsa's anchor: n1 has one, node_a none.
  const Context out = run_each("lex:c(::w; -n=2 --limit=3 ---y)", std::move(context));
  ASSERT_EQ(library->seen.size(), 3u);
  for (const CommandCall& call : library->seen) EXPECT_FALSE(call.aggregate);
  Strings words;
  for (const GivenOption& option : library->seen[0].options) words.push_back(option.word);
  // -n is limit's alias and --limit its name; ---y loses every dash.
  EXPECT_EQ(words, (Strings{"limit", "limit", "y"}));
  // The count is 1 for each capsa, also at node_a, where w is Null: a Null argument is still
  // handed over.
  EXPECT_EQ(command_topics(out),
            (Strings{"@(1; 1)", "@(\"t\"; 1)", "@(%(name = \"n1\"; text = null); 1)"}));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].anchor, n1);
  for (const Capsa& capsa : out) {
    ASSERT_EQ(capsa.registers.size(), 1u);
    EXPECT_EQ(capsa.registers[0].name, std::optional<std::string>("k"));
    EXPECT_EQ(capsa.nodes.parts, nullptr) << "parts start empty";
  }
  // The old sample, then what the argument read.
  EXPECT_EQ(sampled_nodes(out[0].nodes.sample), (Nodes{n3, node_a}));
  EXPECT_EQ(sampled_nodes(out[2].nodes.sample), (Nodes{n3, n1}));
}

// The input is left out when "$_" is the whole argument or the whole option value, since the topic
// has then been passed already. Inside a larger expression such as ($_ + 1) it does not count, and
// the input is sent as usual.
TEST_F(EnvironmentCommand, PerCapsaTheTopicAsAnArgumentPassesNoInput) {
  struct Case {
    const char* stage;
    bool input;
  };
  for (const Case& c : {Case{"lex:c($_)", false}, Case{"lex:c(--limit=$_)", false}, Case{"lex:c(($_ + 1))", true},
                        Case{"lex:c", true}}) {
    library->seen.clear();
    Context context = topics({Value::integer(1)});
    context.push_back(new_capsa(n1, std::nullopt));
    run_each(c.stage, std::move(context));
    ASSERT_EQ(library->seen.size(), 2u) << c.stage;
    for (const CommandCall& call : library->seen) EXPECT_EQ(call.input.has_value(), c.input) << c.stage;
  }
}

TEST_F(EnvironmentCommand, PerCapsaLibraryErrors) {
  // Two non-fatal errors: Null for each, one warning line for the stage call.
  int call = 0;
  library->respond = [&](const CommandCall&) -> std::expected<Value, LibraryError> {
    ++call;
    // Calls 1 and 3 fail and call 2 succeeds, so a warning for each failure would also print "msg
    // 3"; the expected text has just the first.
    if (call == 2) return Value::integer(2);
    return std::unexpected(LibraryError{false, "msg " + std::to_string(call)});
  };
  ::testing::internal::CaptureStderr();
  // Run without an error pointer, so the test also fails if a non-fatal error is recorded in the
  // frame.
  Context out = run_each("lex:cmd", topics({Value::integer(1), Value::integer(2), Value::integer(3)}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lex:cmd: msg 1\n");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].topic && out[0].topic->is_null());
  EXPECT_EQ(command_text(*out[1].topic), "2");
  EXPECT_TRUE(out[2].topic && out[2].topic->is_null());

  // A fatal error at the second capsa: its message, and nothing of the first.
  call = 0;
  library->respond = [&](const CommandCall&) -> std::expected<Value, LibraryError> {
    if (++call == 2) return std::unexpected(LibraryError{true, "stop here"});
    return Value::integer(call);
  };
  std::optional<std::string> error;
  EXPECT_TRUE(run_each("lex:cmd", topics({Value::integer(1), Value::integer(2), Value::integer(3)}), &error).empty());
  EXPECT_EQ(error, "stop here");
  EXPECT_EQ(call, 2) << "the third capsa is not called";

  // A command the library refuses, also over an empty context.
  for (const bool empty : {false, true}) {
    const int calls = library->calls;
    EXPECT_TRUE(run_each("lex:missing", empty ? Context{} : topics({Value::integer(1)}), &error).empty());
    EXPECT_EQ(error, "lex has no command 'missing'") << empty;
    EXPECT_EQ(library->calls, calls);
  }
}

// The prefix is resolved before the capsae are visited, so a wrong one is reported although
// nothing would have run.
TEST_F(EnvironmentCommand, PerCapsaAnUnmountedPrefixRecordsOverAnEmptyContext) {
  std::optional<std::string> error;
  EXPECT_TRUE(run_each("q:run", {}, &error).empty());
  EXPECT_EQ(error, "environment 'q' is not mounted; mount it from the command line ('q=exec:DIR', 'q=shell:')");
}

TEST_F(EnvironmentCommand, PerCapsaAProgramsOutputLosesOneLineEnd) {
  struct Case {
    const char* program;
    std::string value;
  };
  // One final "\n" or "\r\n" is removed and nothing more: "x\n\n" keeps a line feed and "x\r\r\n"
  // keeps a carriage return, where line splitting behind "@|" drops both. A "\r" without a line
  // feed is no line end and stays.
  for (const Case& c : {Case{"xcrlf", "x"}, Case{"xfeeds", "x\n"}, Case{"xcr", "x\r"}, Case{"nothing", ""},
                        Case{"xcrcrlf", "x\r"}}) {
    const Context out = run_each(std::string("bin:") + c.program, topics({Value::integer(1)}));
    ASSERT_EQ(out.size(), 1u) << c.program;
    ASSERT_TRUE(out[0].topic && out[0].topic->is(ValueTag::Text)) << c.program << ": a Text, not Null";
    EXPECT_EQ(out[0].topic->as_text(), c.value) << c.program;
  }
}

TEST_F(EnvironmentCommand, PerCapsaAProgramReadsTheCapsasText) {
  // "abc" arrives with its line feed; a nameless node and Null send nothing.
  Context context = topics({Value::text("abc"), Value(), Value::text("a\n")});
  context.push_back(new_capsa(n4, std::nullopt));
  context.push_back(new_capsa(n1, std::nullopt));
  // Text gets a final line feed unless it has one: "abc" is sent as 4 bytes, "a\n" stays at 2, and
  // the node name "n1" becomes 3. Null and the nameless node send 0 bytes, not an empty line.
  EXPECT_EQ(command_topics(run_each("bin:bytes", std::move(context))), (Strings{"4", "0", "2", "0", "3"}));

  // Options first (a long one with "=" as one word), then the operands; each
  // capsa's own argument values.
  Context two = topics({Value::integer(1)});
  two.push_back(new_capsa(n1, std::nullopt));
  const Context out = run_each("bin:args(::w; --limit=5 -n=5 -v)", std::move(two));
  // The last word differs per capsa: empty at node_a, where w is Null, and 5 at n1.
  EXPECT_EQ(command_topics(out), (Strings{"[--limit=5]\n[-n]\n[5]\n[-v]\n[]", "[--limit=5]\n[-n]\n[5]\n[-v]\n[5]"}));
}

TEST_F(EnvironmentCommand, PerCapsaOneProgramTargetAnswersItsNameAndStem) {
  script("conv.sh", "echo converted");
  // The exec target is a single file here, not a directory, so the environment offers one command
  // under two spellings.
  more_environments = {EnvironmentEntry{"e", "exec:" + (dir / "conv.sh").string(), false}};
  for (const char* stage : {"e:conv.sh", "e:conv"})
    EXPECT_EQ(command_topics(run_each(stage, topics({Value::integer(1)}))), (Strings{"converted"})) << stage;
  std::optional<std::string> error;
  EXPECT_TRUE(run_each("e:x", topics({Value::integer(1)}), &error).empty());
  EXPECT_EQ(error, "not yet supported: environment 'e' has one command, 'conv' (exec:" + (dir / "conv.sh").string() +
                       "), not 'x'");
}

TEST_F(EnvironmentCommand, PerCapsaShellOutcomes) {
  more_environments = {EnvironmentEntry{"s", "shell:", true}};
  std::optional<std::string> error;
  EXPECT_TRUE(run_each("s:nosuch", topics({Value::integer(1)}), &error).empty());
  EXPECT_EQ(error, "environment 's' has no command 'nosuch' (shell: command not found)");

  // A failed run is Null for its capsa, recorded nowhere.
  const Context failed = run_each("s:false", topics({Value::integer(1), Value::integer(2)}), &error);
  // The earlier run left a message in error; it is empty now because run_stage overwrites it on
  // each run.
  EXPECT_EQ(error, std::nullopt);
  ASSERT_EQ(failed.size(), 2u);
  for (const Capsa& capsa : failed) EXPECT_TRUE(capsa.topic && capsa.topic->is_null());

  // Status 127 at the third of five capsae ends the stage with nothing; the
  // last two never start.
  const std::uint64_t launched = child_launch_count();
  // Each child reads its capsa's topic from standard input into x, so just the third one exits
  // with 127. Status 127 is taken as "command not found" even though sh itself did start, which is
  // why the message names 'sh'.
  const Context out = run_each(R"(s:sh("-c"; "read x; [ $x = 3 ] && exit 127; echo $x"))",
                               topics({Value::integer(1), Value::integer(2), Value::integer(3), Value::integer(4),
                                       Value::integer(5)}),
                               &error);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "environment 's' has no command 'sh' (shell: command not found)");
  EXPECT_EQ(child_launch_count() - launched, 3u);
}

TEST(NormalizeOptionWords, DeclaredNamesAliasesAndStrippedDashes) {
  // Gives each written word the value 5 and returns the normalized words, checking on the way that
  // the mapping changes words and leaves values alone.
  auto words = [](const std::vector<OptionDecl>& declared, Strings written) {
    std::vector<GivenOption> given;
    for (std::string& word : written) given.push_back(GivenOption{std::move(word), Value::integer(5)});
    CommandSynopsis synopsis;
    synopsis.options = declared;
    Strings out;
    for (const GivenOption& option : map_fields_with_context(std::move(given), synopsis)) {
      EXPECT_TRUE(option.value && option.value->as_int() == 5) << "a value changed";
      out.push_back(option.word);
    }
    return out;
  };
  // With nothing declared, each word just loses its leading dashes, so "-" and "--" end up empty
  // rather than being dropped.
  EXPECT_EQ(words({}, {"--limit", "-n", "---x", "n", "-", "--"}), (Strings{"limit", "n", "x", "n", "", ""}));
  const std::vector<OptionDecl> limit = {OptionDecl{"limit", "-n", true}};
  // "--n" is not the alias "-n" and falls back to stripping, giving "n" and not "limit". Case
  // counts as well: "--Limit" stays "Limit".
  EXPECT_EQ(words(limit, {"--limit", "-n", "-limit", "--n", "--Limit"}),
            (Strings{"limit", "limit", "limit", "n", "Limit"}));
  // A one-letter word matches only an alias spelled exactly so.
  EXPECT_EQ(words({OptionDecl{"long", "-x", false}}, {"-x", "--long", "x", "---y"}),
            (Strings{"long", "long", "x", "y"}));
  // An alias with two dashes matches, unless an earlier declaration has its name.
  EXPECT_EQ(words({OptionDecl{"limit", "--lim", true}}, {"--lim"}), (Strings{"limit"}));
  // "--lim" fits the first declaration by name and the second by alias; the earlier declaration
  // wins.
  EXPECT_EQ(words({OptionDecl{"lim", std::nullopt, false}, OptionDecl{"limit", "--lim", true}}, {"--lim"}),
            (Strings{"lim"}));
}

}  // namespace
}  // namespace nilvo
