// Reading a command's arguments record from the invocation's text: key order, required and
// optional members, repeated members at the top and inside records, and the texts.
#include <gtest/gtest.h>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/connection_commands.hpp"

using namespace marnox;
using namespace marnox::app;

namespace marnox::app::test_args {

struct Args {
  std::string name;
  std::optional<std::uint32_t> limit;
  std::vector<PilkNodeArg> nodes;
  std::optional<PilkNodeArg> node;
};
MARNOX_RECORD(Args, "Args", field<&Args::name>(), field<&Args::limit>(),
              field<&Args::nodes>("pilkNodes", DefaultWhenMissing), field<&Args::node>());

// A message as the node reads it, read from the page under its own key style.
struct Message {
  protocol::Uuid team_id{};
  std::string secret_token;
  std::optional<protocol::Uuid> node_id;
  std::optional<std::string> user;
  std::uint64_t pull_id{};
  bool apply{};
  std::optional<std::string> connection_id;
};
MARNOX_RECORD(Message, "Message", field<&Message::team_id>().on_page(PageIdText),
              field<&Message::secret_token>(Masked),
              field<&Message::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&Message::user>(OmitWhenAbsent).on_page(PageEmptyIsNone),
              field<&Message::pull_id>().on_page("number"),
              field<&Message::apply>().on_page(PageDefaultWhenMissing),
              field<&Message::connection_id>(OmitWhenAbsent).on_page(PageNotRead));

// A level the page names by a word of its own.
Expected<std::uint8_t> level_on_page(const std::optional<std::string>& text) {
  if (!text) return std::uint8_t{0};
  if (*text == "high") return std::uint8_t{3};
  return unexpected("unknown level: " + *text);
}

// A message the page gives in an order of its own, with a list of ids, a narrower number,
// a text whose blanks are none and a level converted with the ids.
struct Ordered {
  std::uint8_t level{};
  protocol::Uuid chat_id{};
  std::vector<protocol::Uuid> ids;
  std::optional<std::string> git_ref;
  std::optional<std::uint64_t> limit;
  std::string folder;
};
MARNOX_RECORD(Ordered, "Ordered", field<&Ordered::level>().on_page_as<std::optional<std::string>, &level_on_page>(),
              field<&Ordered::chat_id>().on_page(PageIdText),
              field<&Ordered::ids>().on_page(PageIdText | PageConvertFirst),
              field<&Ordered::git_ref>().on_page(PageBlankIsNone),
              field<&Ordered::limit>().on_page_as<std::optional<std::uint32_t>>(),
              field<&Ordered::folder>().on_page(PageReadFirst));

// A node named by its id or by none, as the node-file commands read it.
struct NodeTarget {
  std::optional<protocol::Uuid> node_id;
};
MARNOX_RECORD(NodeTarget, "NodeTarget", field<&NodeTarget::node_id>().on_page(PageIdText | PageEmptyIsNone));

}  // namespace marnox::app::test_args

namespace {

using test_args::Args;

struct Outcome {
  std::string error;  // empty: read
  Args args;
};

Outcome read(std::string_view text, Repeats repeats = Repeats::Refuse, bool bytes = false) {
  ArgSource src("cmd", std::string(text), bytes, repeats);
  Outcome o;
  if (auto e = read_args(src, o.args)) o.error = *e;
  return o;
}

TEST(CommandArgs, ReadInFieldOrderWithTheSharedTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({})", "invalid args `name` for command `cmd`: command cmd missing required key name"},
      {"", "invalid args `name` for command `cmd`: command cmd missing required key name"},
      {R"({"name":null})", "invalid args `name` for command `cmd`: invalid type: null, expected a string"},
      // The first bad argument in field order is the one reported.
      {R"({"limit":-1,"name":5})", "invalid args `name` for command `cmd`: invalid type: integer `5`, expected a string"},
      {R"({"name":"n","limit":-1})", "invalid args `limit` for command `cmd`: invalid value: integer `-1`, expected u32"},
      {R"({"name":"n","pilkNodes":{}})", "invalid args `pilkNodes` for command `cmd`: invalid type: map, expected a sequence"},
      {R"({"name":"n","node":"x"})", "invalid args `node` for command `cmd`: invalid type: string \"x\", expected struct PilkNodeArg"},
      {R"({"name":"n","node":["e","r","x"]})",
       "invalid args `node` for command `cmd`: invalid length 3, expected fewer elements in array"},
      {R"({"name":"n","node":{"id":"a","id":"b"}})", "invalid args `node` for command `cmd`: duplicate field `id`"},
      // The arguments object keeps the later of a repeated key.
      {R"({"name":5,"name":"n"})", ""},
      {R"({"name":"n","name":5})", "invalid args `name` for command `cmd`: invalid type: integer `5`, expected a string"},
      {R"({"name":"n","limit":null,"pilkNodes":null,"node":null,"other":[1,{"id":1,"id":2}]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read(c.text).error, c.error);
  }
}

TEST(CommandArgs, ValuesAndDefaults) {
  auto full = read(R"({"name":"n","limit":7,"pilkNodes":[["e1"],{"id":"e2","relay_url":"r"}],"node":["e3",null]})");
  ASSERT_EQ(full.error, "");
  EXPECT_EQ(full.args.name, "n");
  EXPECT_EQ(full.args.limit, 7u);
  ASSERT_EQ(full.args.nodes.size(), 2u);
  EXPECT_EQ(full.args.nodes[0].id, "e1");
  EXPECT_FALSE(full.args.nodes[0].relay_url);
  EXPECT_EQ(full.args.nodes[1].relay_url, "r");
  ASSERT_TRUE(full.args.node);
  EXPECT_EQ(full.args.node->id, "e3");
  // An optional list absent or null is empty; an optional record absent or null is none.
  for (const char* text : {R"({"name":"n"})", R"({"name":"n","pilkNodes":null,"node":null,"limit":null})"}) {
    auto o = read(text);
    ASSERT_EQ(o.error, "") << text;
    EXPECT_TRUE(o.args.nodes.empty());
    EXPECT_FALSE(o.args.node);
    EXPECT_FALSE(o.args.limit);
  }
}

TEST(CommandArgs, RowsChooseHowRepeatsInsideRecordsAreRead) {
  const char* text = R"({"name":"n","pilkNodes":[{"id":"a","relay_url":"r1","id":"b"}],"node":{"id":"c","id":"d"}})";
  EXPECT_EQ(read(text, Repeats::Refuse).error, "invalid args `pilkNodes` for command `cmd`: duplicate field `id`");
  auto merged = read(text, Repeats::LastWins);
  ASSERT_EQ(merged.error, "");
  ASSERT_EQ(merged.args.nodes.size(), 1u);
  EXPECT_EQ(merged.args.nodes[0].id, "b");
  EXPECT_EQ(merged.args.nodes[0].relay_url, "r1");
  EXPECT_EQ(merged.args.node->id, "d");
}

TEST(CommandArgs, BytesPayloadFailsTheFirstArgument) {
  EXPECT_EQ(read("", Repeats::Refuse, true).error,
            "invalid args `name` for command `cmd`: command cmd expected a value for key name but the IPC call used a "
            "bytes payload");
}

std::string id_fault(std::string_view key, const std::string& uuid_error) {
  return "bad " + std::string(key) + ": " + uuid_error;
}

struct PageOutcome {
  std::string error;  // empty: read
  test_args::Message message;
};

PageOutcome read_page(std::string_view text) {
  ArgSource src("cmd", std::string(text), false, Repeats::Refuse);
  PageOutcome o;
  if (auto e = read_args<test_args::Message, &id_fault>(src, o.message)) o.error = *e;
  return o;
}

constexpr const char* kTeam = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// Every argument is read (type faults first, in field order) before any id is converted.
TEST(CommandArgs, AMessageReadWithThePageKeyStyle) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string team = std::string(R"("teamId":")") + kTeam + R"(")";
  const Case cases[] = {
      {"{}", "invalid args `teamId` for command `cmd`: command cmd missing required key teamId"},
      {R"({"team_id":"x"})", "invalid args `teamId` for command `cmd`: command cmd missing required key teamId"},
      {R"({"teamId":5})", "invalid args `teamId` for command `cmd`: invalid type: integer `5`, expected a string"},
      {R"({"teamId":"x","secretToken":7})",
       "invalid args `secretToken` for command `cmd`: invalid type: integer, expected a string"},
      {R"({"teamId":"x","secretToken":"s","number":"1"})",
       "invalid args `number` for command `cmd`: invalid type: string \"1\", expected u64"},
      {R"({"teamId":"x","secretToken":"s","number":1,"nodeId":"y"})", "bad team_id: " + protocol::Uuid::parse("x").error()},
      {"{" + team + R"(,"secretToken":"s","number":1,"nodeId":"y"})", "bad node_id: " + protocol::Uuid::parse("y").error()},
      {"{" + team + R"(,"secretToken":"s","number":1,"apply":"no"})",
       "invalid args `apply` for command `cmd`: invalid type: string \"no\", expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_page(c.text).error, c.error);
  }
  auto o = read_page("{" + team + R"(,"secretToken":"s","number":9,"nodeId":"","user":""})");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.message.team_id.to_string(), kTeam);
  EXPECT_EQ(o.message.secret_token, "s");
  EXPECT_EQ(o.message.pull_id, 9u);
  EXPECT_FALSE(o.message.node_id);
  EXPECT_FALSE(o.message.user);
  EXPECT_FALSE(o.message.apply);
  EXPECT_FALSE(o.message.connection_id);
  // A field the page has no say in is not read, whatever the page gives under its key.
  auto set = read_page("{" + team + R"(,"secretToken":"s","number":9,"nodeId":")" + kTeam +
                       R"(","user":"u","apply":true,"connectionId":"c"})");
  ASSERT_EQ(set.error, "");
  EXPECT_FALSE(set.message.connection_id);
  EXPECT_EQ(read_page("{" + team + R"(,"secretToken":"s","number":9,"connectionId":5})").error, "");
  EXPECT_EQ(set.message.node_id, set.message.team_id);
  EXPECT_EQ(set.message.user, "u");
  EXPECT_TRUE(set.message.apply);
}

// A page's string may hold a lone surrogate, which its serialiser writes as an escape: the
// argument holding one is refused by its key, in field order, and the others still read.
TEST(CommandArgs, AnArgumentHoldingALoneSurrogateIsNoText) {
  const std::string not_text = "invalid value: a lone surrogate in a string, expected Unicode text";
  auto refused = [&](const char* key) { return "invalid args `" + std::string(key) + "` for command `cmd`: " + not_text; };
  struct Case {
    const char* text;
    std::string error;  // empty: read
    const char* name = nullptr;
  };
  const Case cases[] = {
      {R"({"name":"\udc80"})", refused("name")},
      {R"({"name":"a\ud800b"})", refused("name")},
      {R"({"name":"\ud800\u0041"})", refused("name")},
      {R"({"name":"x\uDBFF"})", refused("name")},
      {R"({"limit":-1,"name":"\udc80"})", refused("name")},
      {R"({"name":"n","limit":"\uDC80"})", refused("limit")},
      {R"({"name":"n","node":{"id":"\udc80"}})", refused("node")},
      {R"({"name":"n","pilkNodes":[{"\udc80":"k"}]})", refused("pilkNodes")},
      {R"({"name":"n","name":"\udc80"})", refused("name")},
      // A pair is one character; an escaped backslash starts no escape.
      {R"({"name":"\ud83d\ude00"})", "", "\xf0\x9f\x98\x80"},
      {R"({"name":"\\udc80"})", "", "\\udc80"},
      // What is not read is not refused.
      {R"({"name":"n","other":"\udc80"})", "", "n"},
      {R"({"name":"n","\udc80":1})", "", "n"},
      {R"({"name":"\udc80","name":"n"})", "", "n"},
      // A text that is not one JSON value is no arguments, as before.
      {R"({"name":"\udc80")", "invalid args `name` for command `cmd`: command cmd missing required key name"},
  };
  for (const auto repeats : {Repeats::Refuse, Repeats::LastWins}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      const auto o = read(c.text, repeats);
      EXPECT_EQ(o.error, c.error);
      if (c.name) {
        EXPECT_EQ(o.args.name, c.name);
      }
    }
  }
  // A secret's refusal, like every other of its refusals, shows nothing of it.
  const auto secret = read_page(std::string(R"({"teamId":")") + kTeam + R"(","secretToken":"p\udc80w"})");
  EXPECT_EQ(secret.error, "invalid args `secretToken` for command `cmd`: " + not_text);
}

// The fields read first are read first, and the ids converted first are converted first;
// the others keep field order.
TEST(CommandArgs, AMessageReadInThePagesOwnOrder) {
  const std::string t = kTeam;
  const std::string bad_y = protocol::Uuid::parse("y").error();
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"chatId":5})", "invalid args `folder` for command `cmd`: command cmd missing required key folder"},
      {R"({"folder":"f","chatId":5,"ids":5})",
       "invalid args `chatId` for command `cmd`: invalid type: integer `5`, expected a string"},
      {R"({"folder":"f","chatId":"x","ids":[5]})",
       "invalid args `ids` for command `cmd`: invalid type: integer `5`, expected a string"},
      {R"({"folder":"f","chatId":"x","ids":[")" + t + R"(","y","z"]})", "bad ids: " + bad_y},
      {R"({"folder":"f","chatId":"y","ids":[")" + t + R"("]})", "bad chat_id: " + bad_y},
      {R"({"folder":"f","chatId":"y","ids":[],"limit":4294967296})",
       "invalid args `limit` for command `cmd`: invalid value: integer `4294967296`, expected u32"},
      {R"({"folder":"f","chatId":"y","ids":[],"gitRef":1})",
       "invalid args `gitRef` for command `cmd`: invalid type: integer `1`, expected a string"},
      {R"({"folder":"f","chatId":"y","ids":[],"level":3})",
       "invalid args `level` for command `cmd`: invalid type: integer `3`, expected a string"},
      // A converted field fails with its converter's text alone, in field order with the ids.
      {R"({"folder":"f","chatId":"y","ids":[],"level":"low"})", "unknown level: low"},
      {R"({"folder":"f","chatId":"y","ids":["y"],"level":"low"})", "bad ids: " + bad_y},
  };
  auto read_ordered = [](std::string_view text) {
    ArgSource src("cmd", std::string(text), false, Repeats::Refuse);
    std::pair<std::string, test_args::Ordered> o;
    if (auto e = read_args<test_args::Ordered, &id_fault>(src, o.second)) o.first = *e;
    return o;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_ordered(c.text).first, c.error);
  }
  const std::string upper = "67E55044-10B1-426F-9247-BB680E5FE0C8";
  auto o = read_ordered(R"({"folder":"f","chatId":")" + t + R"(","ids":[")" + upper + R"(",")" + t +
                        R"("],"limit":4294967295,"gitRef":" \t ","level":"high"})");
  ASSERT_EQ(o.first, "");
  // Order and repeats are kept, each id in its one form.
  ASSERT_EQ(o.second.ids.size(), 2u);
  EXPECT_EQ(o.second.ids[0].to_string(), t);
  EXPECT_EQ(o.second.ids[1], o.second.ids[0]);
  EXPECT_EQ(o.second.limit, 4294967295u);
  EXPECT_FALSE(o.second.git_ref);
  EXPECT_EQ(o.second.folder, "f");
  EXPECT_EQ(o.second.level, 3u);
  for (const auto& [given, kept] : {std::pair<std::string, std::optional<std::string>>{R"("")", std::nullopt},
                                    {R"(" a ")", " a "},
                                    {"null", std::nullopt}}) {
    auto r = read_ordered(R"({"folder":"f","chatId":")" + t + R"(","ids":[],"gitRef":)" + given + "}");
    ASSERT_EQ(r.first, "") << given;
    EXPECT_EQ(r.second.git_ref, kept) << given;
    EXPECT_FALSE(r.second.limit);
    EXPECT_EQ(r.second.level, 0u);
  }
}

// The arguments as the page gave them, as a row's log line names them.
TEST(CommandArgs, TheTextOfAnArgumentAsGiven) {
  ArgSource src("cmd", R"({"s":"a b","u":7,"i":-2,"t":true,"l":["x","y"],"n":null,"f":1.5,"o":{}})", false, Repeats::Refuse);
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {{"s", "a b"}, {"u", "7"}, {"i", "-2"}, {"t", "true"}, {"l", R"(["x","y"])"},
                        {"n", "none"}, {"missing", "none"}, {"f", ""}, {"o", ""}};
  for (const auto& c : cases) EXPECT_EQ(src.text(c.key, "none"), c.text) << c.key;
  EXPECT_EQ(src.text("missing"), "");
}

// Absent, null or empty names no node; anything else must be a UUID as it stands.
TEST(CommandArgs, ANodeIdGivenAsText) {
  auto read_node = [](const std::string& text) -> Expected<std::optional<protocol::Uuid>> {
    ArgSource src("cmd", std::string(text), false, Repeats::Refuse);
    test_args::NodeTarget t;
    if (auto e = read_args<test_args::NodeTarget, &named_id_fault>(src, t)) return unexpected(*e);
    return t.node_id;
  };
  for (const char* none : {"{}", R"({"nodeId":null})", R"({"nodeId":""})"}) {
    auto r = read_node(none);
    ASSERT_TRUE(r.has_value()) << none << ": " << r.error();
    EXPECT_FALSE(r->has_value()) << none;
  }
  auto ok = read_node(R"({"nodeId":"6f1b2f0e-34a5-4d43-9b1e-2a0c7f9d8e11"})");
  ASSERT_TRUE(ok.has_value());
  ASSERT_TRUE(ok->has_value());
  EXPECT_EQ((*ok)->to_string(), "6f1b2f0e-34a5-4d43-9b1e-2a0c7f9d8e11");
  for (const char* bad : {" ", "not-a-uuid", " 6f1b2f0e-34a5-4d43-9b1e-2a0c7f9d8e11"}) {
    auto r = read_node(std::string(R"({"nodeId":")") + bad + "\"}");
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error(), "invalid node_id: " + protocol::Uuid::parse(bad).error()) << bad;
  }
}

std::vector<std::string> g_noted;
void note_team(const ArgSource& src) { g_noted.push_back(src.text("teamId")); }

// A note runs once every argument is read and before the ids are converted: a bad id is
// noted as given, an argument that does not read is not.
TEST(CommandArgs, ANoteSeesTheArgumentsBeforeTheIdsAreConverted) {
  struct Case {
    std::string text;
    bool noted;
    bool read;
  };
  const std::string rest = R"(,"secretToken":"s","number":1)";
  const Case cases[] = {
      {std::string(R"({"teamId":"x")") + rest + "}", true, false},
      {std::string(R"({"teamId":")") + kTeam + "\"" + rest + "}", true, true},
      {std::string(R"({"teamId":"x","secretToken":7})"), false, false},
      {"{}", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    g_noted.clear();
    ArgSource src("cmd", std::string(c.text), false, Repeats::Refuse);
    test_args::Message m;
    const auto e = read_args<test_args::Message, &id_fault, &note_team>(src, m);
    EXPECT_EQ(!e, c.read);
    EXPECT_EQ(g_noted.size(), c.noted ? 1u : 0u);
    if (c.noted) {
      EXPECT_EQ(g_noted.front(), src.text("teamId"));
    }
  }
}

}  // namespace
