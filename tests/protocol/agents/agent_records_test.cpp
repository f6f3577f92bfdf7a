// The agent records as a node sends them and as command arguments bring them: what each
// reads, what it refuses and with which text, what it writes back. Both paths are run
// where they differ: a node message may repeat a key, give a tag as a number and a unit
// value as `{}`; a command argument names a surplus of array elements differently.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../fixed_ids.hpp"
#include "../record_cases.hpp"
#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/argument_reading.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::protocol::agent_records {
namespace {

using namespace fixed_ids;

constexpr const char* kAUpper = marnox::testsupport::node_ids::kAUpper;

enum class Path { Node, Argument, Both };

using erased_record::Held;
using erased_record::Type;
using SameFn = bool (*)(const void*, const void*);

// Reads `text` into `r` on the node-message path (buffered, repeats kept) or the argument
// path (a parsed JSON value, read as command arguments are). The checkers below take the
// record's type erased, so one checker serves the file's dozen records.
std::optional<DecodeError> read_on(Path path, const Held& r, const std::string& text) {
  if (path != Path::Argument) return r.read(text);
  ArgumentReadingScope scope;
  return r.read_value(boost::json::parse(text));
}

// The reading error of `text` on `path`, or what it read instead.
std::string refusal_on(const Type& type, Path path, const std::string& text) {
  const Held r(type);
  const auto error = read_on(path, r, text);
  return error ? error->text : "read as " + r.debug();
}

template <class T>
struct ReadCase {
  std::string json;
  T want;
  Path path = Path::Both;
};

struct RefusedCase {
  std::string json;
  std::string error;  // the whole text, or its start when it ends in ": "
  Path path = Path::Both;
};

struct ErasedReadCase {
  const std::string* json;
  const void* want;
  Path path;
};

void expect_reads(const Type& type, SameFn same, const std::vector<ErasedReadCase>& cases) {
  for (const auto& c : cases) {
    for (Path p : {Path::Node, Path::Argument}) {
      if (c.path != Path::Both && c.path != p) continue;
      const Held r(type);
      const auto error = read_on(p, r, *c.json);
      ASSERT_FALSE(error.has_value()) << *c.json << " -> " << error->what();
      EXPECT_TRUE(same(r.get(), c.want)) << *c.json << " read as " << r.debug();
    }
  }
}
template <class T>
void expect_reads(const std::vector<ReadCase<T>>& cases) {
  std::vector<ErasedReadCase> erased;
  for (const auto& c : cases) erased.push_back({&c.json, &c.want, c.path});
  expect_reads(erased_record::type_of<T>, &erased_record::same_records<T>, erased);
}

void expect_refuses(const Type& type, const std::vector<RefusedCase>& cases) {
  for (const auto& c : cases) {
    for (Path p : {Path::Node, Path::Argument}) {
      if (c.path != Path::Both && c.path != p) continue;
      const Held r(type);
      const auto error = read_on(p, r, c.json);
      ASSERT_TRUE(error.has_value()) << c.json << " read as " << r.debug();
      if (c.error.ends_with(": "))
        EXPECT_TRUE(error->text.starts_with(c.error)) << c.json << " -> " << error->text;
      else
        EXPECT_EQ(error->text, c.error) << c.json << (p == Path::Node ? " (node)" : " (argument)");
    }
  }
}
template <class T>
void expect_refuses(const std::vector<RefusedCase>& cases) {
  expect_refuses(erased_record::type_of<T>, cases);
}

struct WriteCase {
  std::string text;
  std::string written;  // the compact text form
  std::string payload;  // the value form printed (keys sorted); empty: the same as `written`
};

// The checks of record_cases, and the value form printed in its own order.
void expect_writes(const Type& type, SameFn same, const std::vector<WriteCase>& cases) {
  for (const auto& c : cases) {
    record_cases::expect_writes(type, same, {{c.text, c.written}});
    const Held r(type);
    if (!r.read(c.text)) {
      EXPECT_EQ(boost::json::serialize(r.value()), c.payload.empty() ? c.written : c.payload) << c.text;
    }
  }
}
template <class T>
void expect_writes(const std::vector<WriteCase>& cases) {
  expect_writes(erased_record::type_of<T>, &erased_record::same_records<T>, cases);
}

// The shape rules every record of this area shares, checked from one full sample: null
// refused for each non-optional member (defaulted ones too), null read as absent for each
// optional one, each short array refused at the position of the first member it lacks
// (or read, where the rest may be missing), and one element too many refused with the
// texts of either path.
struct Shape {
  std::string object;                 // every member set
  std::string array;                  // the same values in declaration order
  std::vector<std::string> optional;  // members read as absent from null
  std::vector<int> short_at;          // by element count 0..N-1: the position named, or -1 when it reads
};

void expect_shape(const Type& type, const std::string& name, const Shape& sh) {
  const boost::json::object full = boost::json::parse(sh.object).as_object();
  {
    const Held r(type);
    const auto error = r.read(sh.object);
    ASSERT_FALSE(error.has_value()) << error->what();
  }
  for (const auto& member : full) {
    const std::string key(member.key());
    boost::json::object o = full;
    o[key] = nullptr;
    const std::string text = boost::json::serialize(o);
    const Held r(type);
    const auto error = r.read(text);
    const bool optional = std::find(sh.optional.begin(), sh.optional.end(), key) != sh.optional.end();
    if (optional) {
      ASSERT_FALSE(error.has_value()) << text << " -> " << error->what();
      EXPECT_EQ(r.json().find("\"" + key + "\""), std::string::npos) << key << " written after null";
    } else {
      ASSERT_TRUE(error.has_value()) << key << " null was read";
      EXPECT_TRUE(error->text.starts_with("invalid type: null, expected ")) << key << ": " << error->text;
    }
  }
  const boost::json::array items = boost::json::parse(sh.array).as_array();
  {
    const Held r(type);
    const auto error = r.read(sh.array);
    ASSERT_FALSE(error.has_value()) << error->what();
  }
  ASSERT_EQ(sh.short_at.size(), items.size()) << name;
  for (std::size_t n = 0; n < items.size(); ++n) {
    const std::string text = boost::json::serialize(boost::json::array(items.begin(), items.begin() + n));
    const Held r(type);
    const auto error = r.read(text);
    if (sh.short_at[n] < 0) {
      EXPECT_FALSE(error.has_value()) << text << " -> " << error->what();
      continue;
    }
    ASSERT_TRUE(error.has_value()) << text;
    EXPECT_EQ(error->text, "invalid length " + std::to_string(sh.short_at[n]) + ", expected struct " + name +
                               " with " + std::to_string(items.size()) + " elements")
        << text;
  }
  boost::json::array longer = items;
  longer.push_back(nullptr);
  const std::string text = boost::json::serialize(longer);
  const std::string count = std::to_string(longer.size());
  EXPECT_EQ(refusal_on(type, Path::Node, text),
            "invalid length " + count + ", expected " + std::to_string(items.size()) + " elements in sequence");
  EXPECT_EQ(refusal_on(type, Path::Argument, text), "invalid length " + count + ", expected fewer elements in array");
  EXPECT_EQ(refusal_on(type, Path::Both, "\"x\""), "invalid type: string \"x\", expected struct " + name);
}
template <class T>
void expect_shape(const Shape& sh) {
  expect_shape(erased_record::type_of<T>, std::string(marnox_describe(type_tag<T>{}).name), sh);
}

// ---- scope --------------------------------------------------------------------------------

TEST(AgentDocScope, ReadsTheTagWhereverItStands) {
  expect_reads<AgentDocScope>({
      {R"({"kind":"user"})", AgentDocScopeUser{}},
      {s(R"({"kind":"user","project_id":")", kA, R"("})"), AgentDocScopeUser{}},
      {s(R"({"project_id":")", kAUpper, R"(","kind":"project"})"), AgentDocScopeProject{kIdA}},
      {s(R"({"kind":"project","project_id":")", kA, R"(","other":[1]})"), AgentDocScopeProject{kIdA}},
      {R"(["user"])", AgentDocScopeUser{}},
      {s(R"(["project",")", kA, R"("])"), AgentDocScopeProject{kIdA}},
      // A number selects the variant by its place, inside a node message only.
      {R"({"kind":0})", AgentDocScopeUser{}, Path::Node},
      {s(R"({"kind":1,"project_id":")", kA, R"("})"), AgentDocScopeProject{kIdA}, Path::Node},
  });
}

TEST(AgentDocScope, RefusesWithTheReadersTexts) {
  const std::string proj = s(R"("project_id":")", kA, R"(")");
  expect_refuses<AgentDocScope>({
      {R"("user")", "invalid type: string \"user\", expected internally tagged enum AgentDocScope"},
      {"null", "invalid type: null, expected internally tagged enum AgentDocScope"},
      {"{}", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {s("{", proj, "}"), "missing field `kind`"},
      {R"({"kind":"project"})", "missing field `project_id`"},
      {R"({"kind":"Project"})", "unknown variant `Project`, expected `user` or `project`"},
      {R"({"kind":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"({"kind":2})", "invalid value: integer `2`, expected variant index 0 <= i < 2", Path::Node},
      {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier", Path::Argument},
      {R"({"kind":"user","kind":"user"})", "duplicate field `kind`", Path::Node},
      // The first tag is judged before a second one is seen.
      {R"({"kind":"bogus","kind":"user"})", "unknown variant `bogus`, expected `user` or `project`", Path::Node},
      {s(R"({"kind":"project",)", proj, ",", proj, "}"), "duplicate field `project_id`", Path::Node},
      {R"({"kind":"project","project_id":null})", "invalid type: null, expected a formatted UUID string"},
      {R"({"kind":"project","project_id":7})", "invalid type: integer `7`, expected a formatted UUID string"},
      {R"({"kind":"project","project_id":"nope"})", "UUID parsing failed: "},
      // Array forms count their surplus the same way on both paths.
      {R"(["user",1,2])", "invalid length 2, expected 0 elements in sequence"},
      {R"(["project"])", "invalid length 0, expected struct variant AgentDocScope::Project with 1 element"},
      {s(R"(["project",")", kA, R"(",")", kA, R"("])"), "invalid length 2, expected 1 element in sequence"},
  });
}

TEST(AgentDocScope, WritesTheTagFirst) {
  expect_writes<AgentDocScope>({
      {s(R"({"project_id":")", kA, R"(","x":1,"kind":"user"})"), R"({"kind":"user"})"},
      {s(R"({"project_id":")", kAUpper, R"(","kind":"project"})"), s(R"({"kind":"project","project_id":")", kA, R"("})")},
  });
}

// ---- applicability, OS, OS accounts ---------------------------------------------------------------

TEST(AgentApplicability, ListsDefaultWhenMissingAndAreWrittenOnlyWhenNotEmpty) {
  AgentApplicability two_linux;
  two_linux.os = {AgentOs::Linux, AgentOs::Linux};
  AgentApplicability all;
  all.os = {AgentOs::Macos};
  all.nodes = {kIdB, kIdA};
  all.users = {"b", "a", "b"};
  all.providers = {"codex"};
  expect_reads<AgentApplicability>({
      {"{}", {}},
      {"[]", {}},
      {R"({"os":[],"users":[],"extra":null})", {}},
      {R"({"os":["linux","linux"]})", two_linux},
      {s(R"({"providers":["codex"],"users":["b","a","b"],"nodes":[")", kB, R"(",")", kAUpper, R"("],"os":["macos"]})"),
       all},
      {s(R"([["macos"],[")", kB, R"(",")", kA, R"("],["b","a","b"],["codex"]])"), all},
      {R"([["linux","linux"]])", two_linux},
  });
  expect_writes<AgentApplicability>({
      {R"({"os":[],"nodes":[],"users":[],"providers":[]})", "{}"},
      {R"({"users":["ann"]})", R"({"users":["ann"]})"},
      {s(R"({"providers":["codex"],"users":["u"],"nodes":[")", kB, R"("],"os":["windows"]})"),
       s(R"({"os":["windows"],"nodes":[")", kB, R"("],"users":["u"],"providers":["codex"]})"),
       s(R"({"nodes":[")", kB, R"("],"os":["windows"],"providers":["codex"],"users":["u"]})")},
  });
}

TEST(AgentApplicability, Refuses) {
  expect_refuses<AgentApplicability>({
      {R"({"os":null})", "invalid type: null, expected a sequence"},
      {R"({"users":"ann"})", "invalid type: string \"ann\", expected a sequence"},
      {R"({"os":["Linux"]})", "unknown variant `Linux`, expected one of `linux`, `windows`, `macos`"},
      {R"({"nodes":["n1"]})", "UUID parsing failed: "},
      {R"({"providers":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"os":[],"os":[]})", "duplicate field `os`", Path::Node},
      {"true", "invalid type: boolean `true`, expected struct AgentApplicability"},
      {"[[],[],[],[],[]]", "invalid length 5, expected 4 elements in sequence", Path::Node},
      {"[[],[],[],[],[]]", "invalid length 5, expected fewer elements in array", Path::Argument},
  });
}

TEST(AgentOs, NamesAndOneKeyObjects) {
  expect_reads<AgentOs>({
      {R"("linux")", AgentOs::Linux},
      {R"("windows")", AgentOs::Windows},
      {R"("macos")", AgentOs::Macos},
      {R"({"macos":null})", AgentOs::Macos},
      {R"({"windows":{}})", AgentOs::Windows, Path::Node},
  });
  expect_refuses<AgentOs>({
      {R"("Linux")", "unknown variant `Linux`, expected one of `linux`, `windows`, `macos`"},
      {R"({"linux":{}})", "invalid type: map, expected unit", Path::Argument},
      {R"({"linux":1})", "invalid type: integer `1`, expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"linux":null,"macos":null})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
  });
}

TEST(AgentTargetUser, ThreeRequiredMembers) {
  expect_reads<AgentTargetUser>({
      {R"({"is_default":true,"home":"/home/a","user":"a","shell":"zsh"})", {"a", "/home/a", true}, Path::Node},
      {R"(["b","/home/b",false])", {"b", "/home/b", false}, Path::Node},
  });
  expect_refuses<AgentTargetUser>({
      {R"({"is_default":true})", "missing field `user`", Path::Node},
      {R"({"user":"a","home":"/h"})", "missing field `is_default`", Path::Node},
      {R"({"user":"a","home":null,"is_default":true})", "invalid type: null, expected a string", Path::Node},
      {R"({"user":"a","user":"a","home":"/h","is_default":true})", "duplicate field `user`", Path::Node},
      {R"(["a","/h"])", "invalid length 2, expected struct AgentTargetUser with 3 elements", Path::Node},
      {R"(["a","/h",true,1])", "invalid length 4, expected 3 elements in sequence", Path::Node},
  });
  expect_writes<AgentTargetUser>({{R"({"user":"a","home":"/h","is_default":false})",
                                   R"({"user":"a","home":"/h","is_default":false})",
                                   R"({"home":"/h","is_default":false,"user":"a"})"}});
}

// ---- documents -----------------------------------------------------------------------------------

const std::string kScopeUser = R"({"kind":"user"})";

TEST(AgentDocRecord, DefaultsAndWrittenForm) {
  expect_writes<AgentDocRecord>({
      // Absent `shared`, `content` and `applies_to` come back with their defaults.
      {s(R"({"targets":[{"key":"claude","mode":"overlay","enabled":true,"x":1}],"updated_at":"2026-01-02T05:04:05+02:00",)"
         R"("created_at":"2026-01-02T03:04:05.500Z","scope":{"kind":"user"},"id":")",
         kAUpper, R"(","extra":{"a":1}})"),
       s(R"({"id":")", kA,
         R"(","scope":{"kind":"user"},"shared":"","targets":[{"key":"claude","mode":"overlay","content":"",)"
         R"("enabled":true,"applies_to":{}}],"created_at":"2026-01-02T03:04:05.500Z","updated_at":"2026-01-02T03:04:05Z"})"),
       s(R"({"created_at":"2026-01-02T03:04:05.500Z","id":")", kA,
         R"(","scope":{"kind":"user"},"shared":"","targets":[{"applies_to":{},"content":"","enabled":true,)"
         R"("key":"claude","mode":"overlay"}],"updated_at":"2026-01-02T03:04:05Z"})")},
      {s(R"([")", kA, R"(",["project",")", kB,
         R"("],"line\nquote\" é",[],"2026-01-02T03:04:05.000000001Z","2026-01-02T03:04:05.000001Z"])"),
       s(R"({"id":")", kA, R"(","scope":{"kind":"project","project_id":")", kB,
         R"("},"shared":"line\nquote\" é","targets":[],"created_at":"2026-01-02T03:04:05.000000001Z",)"
         R"("updated_at":"2026-01-02T03:04:05.000001Z"})"),
       s(R"({"created_at":"2026-01-02T03:04:05.000000001Z","id":")", kA, R"(","scope":{"kind":"project","project_id":")",
         kB, R"("},"shared":"line\nquote\" é","targets":[],"updated_at":"2026-01-02T03:04:05.000001Z"})")},
  });
}

TEST(AgentDocRecord, Refuses) {
  const std::string times = R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z")";
  const std::string id = s(R"("id":")", kA, R"(")");
  expect_refuses<AgentDocRecord>({
      {s(R"({"scope":{"kind":"user"},"targets":[],"updated_at":"2026-01-02T03:04:05Z"})"), "missing field `id`"},
      {s("{", id, R"(,"scope":{"kind":"user"},"targets":[],"created_at":"2026-01-02T03:04:05Z"})"),
       "missing field `updated_at`"},
      {s("{", id, R"(,"scope":{"kind":"user"},)", times, "}"), "missing field `targets`"},
      {s("{", id, R"(,"scope":{"kind":"user"},"scope":{"kind":"user"},"targets":[],)", times, "}"),
       "duplicate field `scope`", Path::Node},
      {s("{", id, R"(,"scope":{"kind":"user"},"targets":[{"key":"k","mode":"Shared","enabled":true}],)", times, "}"),
       "unknown variant `Shared`, expected one of `shared`, `overlay`, `custom`"},
      {s("{", id, R"(,"scope":{"kind":"user"},"targets":["k"],)", times, "}"),
       "invalid type: string \"k\", expected struct AgentDocTarget"},
      {s("{", id, R"(,"scope":{"kind":"user"},"targets":[],"created_at":5,"updated_at":"x"})"),
       "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {s(R"({"id":"nope","scope":{"kind":"user"},"targets":[],)", times, "}"), "UUID parsing failed: "},
  });
}

TEST(AgentDocRecord, Shape) {
  expect_shape<AgentDocRecord>({
      s(R"({"id":")", kA, R"(","scope":{"kind":"user"},"shared":"s","targets":[],)"
        R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})"),
      s(R"([")", kA, R"(",{"kind":"user"},"s",[],"2026-01-02T03:04:05Z","2026-01-02T03:04:05Z"])"),
      {},
      {0, 1, 3, 3, 4, 5},
  });
}

TEST(AgentDocTarget, Shape) {
  AgentDocTarget t{"codex", AgentDocTargetMode::Custom, "", false, {}};
  expect_reads<AgentDocTarget>({
      {R"(["codex","custom","",false])", t},
      {R"(["codex",{"custom":null},"",false,{}])", t},
      {R"({"key":"codex","mode":{"custom":{}},"enabled":false})", t, Path::Node},
  });
  expect_shape<AgentDocTarget>({
      R"({"key":"k","mode":"shared","content":"c","enabled":true,"applies_to":{"users":["u"]}})",
      R"(["k","shared","c",true,{"users":["u"]}])",
      {},
      {0, 1, 3, 3, -1},
  });
}

// ---- what a node reports ---------------------------------------------------------------------

TEST(AgentFileState, NineNames) {
  const std::string nine =
      "one of `missing`, `in_sync`, `outdated`, `local_edit`, `diverged`, `not_applicable`, `not_installed`, "
      "`unsupported`, `render_error`";
  expect_reads<AgentFileState>({
      {R"("missing")", AgentFileState::Missing},
      {R"("in_sync")", AgentFileState::InSync},
      {R"("outdated")", AgentFileState::Outdated},
      {R"("local_edit")", AgentFileState::LocalEdit},
      {R"("diverged")", AgentFileState::Diverged},
      {R"("not_applicable")", AgentFileState::NotApplicable},
      {R"("not_installed")", AgentFileState::NotInstalled},
      {R"("unsupported")", AgentFileState::Unsupported},
      {R"("render_error")", AgentFileState::RenderError},
      {R"({"in_sync":null})", AgentFileState::InSync},
      {R"({"in_sync":{}})", AgentFileState::InSync, Path::Node},
  });
  expect_refuses<AgentFileState>({
      {R"("InSync")", "unknown variant `InSync`, expected " + nine},
      {R"({"in_sync":1})", "invalid type: integer `1`, expected unit"},
      {"[]", "invalid type: sequence, expected string or map"},
  });
  EXPECT_EQ(debug_text(AgentFileState::LocalEdit), "LocalEdit");
}

TEST(AgentRenderContext, VarsSortedByBytesAndNodeIdOptional) {
  expect_writes<AgentRenderContext>({
      {R"({"node":"n","os":"linux","arch":"x86_64","user":"u","home":"/h","shell":"sh"})",
       R"({"node":"n","os":"linux","arch":"x86_64","user":"u","home":"/h","shell":"sh","vars":{}})",
       R"({"arch":"x86_64","home":"/h","node":"n","os":"linux","shell":"sh","user":"u","vars":{}})"},
      {s(R"({"node_id":")", kAUpper,
         R"(","node":"n","os":"macos","arch":"a","user":"u","home":"/h","shell":"sh","vars":{"b":"2","a":"1","B":"3","b":"4"}})"),
       s(R"({"node_id":")", kA, R"(","node":"n","os":"macos","arch":"a","user":"u","home":"/h","shell":"sh",)"
         R"("vars":{"B":"3","a":"1","b":"4"}})"),
       s(R"({"arch":"a","home":"/h","node":"n","node_id":")", kA,
         R"(","os":"macos","shell":"sh","user":"u","vars":{"B":"3","a":"1","b":"4"}})")},
      {R"([null,"n","windows","a","u","/h","sh"])",
       R"({"node":"n","os":"windows","arch":"a","user":"u","home":"/h","shell":"sh","vars":{}})",
       R"({"arch":"a","home":"/h","node":"n","os":"windows","shell":"sh","user":"u","vars":{}})"},
  });
  expect_refuses<AgentRenderContext>({
      {R"({"node":"n","os":"linux","arch":"a","user":"u","home":"/h","shell":"sh","vars":null})",
       "invalid type: null, expected a map"},
      {R"({"node":"n","os":"linux","arch":"a","user":"u","home":"/h","shell":"sh","vars":{"a":1}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"node":"n","os":"linux","arch":"a","home":"/h"})", "missing field `user`"},
      {R"({"node_id":5,"node":"n","os":"linux","arch":"a","user":"u","home":"/h","shell":"sh"})",
       "invalid type: integer `5`, expected a formatted UUID string"},
  });
  expect_shape<AgentRenderContext>({
      s(R"({"node_id":")", kA, R"(","node":"n","os":"linux","arch":"a","user":"u","home":"/h","shell":"sh","vars":{"k":"v"}})"),
      s(R"([")", kA, R"(","n","linux","a","u","/h","sh",{"k":"v"}])"),
      {"node_id"},
      {0, 1, 2, 3, 4, 5, 6, -1},
  });
}

TEST(AgentApplyResult, Shape) {
  expect_writes<AgentApplyResult>({{R"({"item":"i","provider":"p","abs_path":"/a","written":false,"error":null})",
                                    R"({"item":"i","provider":"p","abs_path":"/a","written":false})",
                                    R"({"abs_path":"/a","item":"i","provider":"p","written":false})"}});
  expect_refuses<AgentApplyResult>({{R"({"item":"i","provider":"p","abs_path":"/a"})", "missing field `written`"}});
  expect_shape<AgentApplyResult>({
      R"({"item":"i","provider":"p","abs_path":"/a","written":true,"error":"e"})",
      R"(["i","p","/a",true,"e"])",
      {"error"},
      {0, 1, 2, 3, -1},
  });
}

TEST(AgentDocTargetStatus, Shape) {
  expect_writes<AgentDocTargetStatus>({
      {R"(["k","l","/a",true,"missing"])", R"({"key":"k","label":"l","abs_path":"/a","enabled":true,"state":"missing"})",
       R"({"abs_path":"/a","enabled":true,"key":"k","label":"l","state":"missing"})"},
      {R"({"detail":"d","apply_blocked_reason":"r","symlink_target":"t","current":"c","expected":"e","state":"diverged",)"
       R"("enabled":false,"abs_path":"/a","label":"l","key":"k"})",
       R"({"key":"k","label":"l","abs_path":"/a","enabled":false,"state":"diverged","expected":"e","current":"c",)"
       R"("symlink_target":"t","apply_blocked_reason":"r","detail":"d"})",
       R"({"abs_path":"/a","apply_blocked_reason":"r","current":"c","detail":"d","enabled":false,"expected":"e",)"
       R"("key":"k","label":"l","state":"diverged","symlink_target":"t"})"},
  });
  expect_refuses<AgentDocTargetStatus>({
      {R"({"key":"k","abs_path":"/a","enabled":true})", "missing field `label`"},
      {R"({"key":"k","label":"l","abs_path":"/a","enabled":true})", "missing field `state`"},
      {R"({"key":"k","label":"l","abs_path":"/a","abs_path":"/a","enabled":true,"state":"missing"})",
       "duplicate field `abs_path`", Path::Node},
  });
  expect_shape<AgentDocTargetStatus>({
      R"({"key":"k","label":"l","abs_path":"/a","enabled":true,"state":"in_sync","expected":"e","current":"c",)"
      R"("symlink_target":"t","apply_blocked_reason":"r","detail":"d"})",
      R"(["k","l","/a",true,"in_sync","e","c","t","r","d"])",
      {"expected", "current", "symlink_target", "apply_blocked_reason", "detail"},
      {0, 1, 2, 3, 4, -1, -1, -1, -1, -1},
  });
}

TEST(DiscoveredAgentFile, Shape) {
  expect_writes<DiscoveredAgentFile>({{R"(["k","l","/a",false])", R"({"key":"k","label":"l","abs_path":"/a","exists":false})",
                                       R"({"abs_path":"/a","exists":false,"key":"k","label":"l"})"}});
  expect_shape<DiscoveredAgentFile>({
      R"({"key":"k","label":"l","abs_path":"/a","exists":true,"content":"c","templated":"t","symlink_target":"s",)"
      R"("apply_blocked_reason":"r"})",
      R"(["k","l","/a",true,"c","t","s","r"])",
      {"content", "templated", "symlink_target", "apply_blocked_reason"},
      {0, 1, 2, 3, -1, -1, -1, -1},
  });
}

// ---- assets ---------------------------------------------------------------------------------------

const std::string kAssetObject =
    s(R"({"id":")", kA, R"(","scope":{"kind":"user"},"kind":"skill","name":"n",)"
      R"("files":[{"path":"SKILL.md","content":"x","executable":true}],"providers":["claude"],"applies_to":{"os":["linux"]},)"
      R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})");

TEST(AgentAssetRecord, DefaultsAndWrittenForm) {
  expect_writes<AgentAssetRecord>({
      {s(R"({"updated_at":"2026-01-02T05:04:05+02:00","created_at":"2026-01-02T03:04:05Z","providers":[],)"
         R"("files":[{"content":"a\n\"b\"\u00e9","path":"p","z":0}],"name":"","kind":{"command":null},)"
         R"("scope":{"kind":"user"},"id":")",
         kA, R"("})"),
       s(R"({"id":")", kA,
         R"(","scope":{"kind":"user"},"kind":"command","name":"","files":[{"path":"p","content":"a\n\"b\"é",)"
         R"("executable":false}],"providers":[],"applies_to":{},"created_at":"2026-01-02T03:04:05Z",)"
         R"("updated_at":"2026-01-02T03:04:05Z"})"),
       s(R"({"applies_to":{},"created_at":"2026-01-02T03:04:05Z","files":[{"content":"a\n\"b\"é","executable":false,)"
         R"("path":"p"}],"id":")",
         kA, R"(","kind":"command","name":"","providers":[],"scope":{"kind":"user"},"updated_at":"2026-01-02T03:04:05Z"})")},
  });
  expect_refuses<AgentAssetRecord>({
      {s(R"({"id":")", kA, R"(","scope":{"kind":"user"},"kind":"skill","providers":[],)"
         R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})"),
       "missing field `name`"},
      {s(R"({"id":")", kA, R"(","id":")", kA, R"("})"), "duplicate field `id`", Path::Node},
      {s(R"({"id":")", kA, R"(","kind":"Skill"})"), "unknown variant `Skill`, expected one of `skill`, `agent`, `command`"},
      {s(R"({"id":")", kA, R"(","files":[["p"]]})"), "invalid length 1, expected struct AgentAssetFile with 3 elements"},
      {s(R"({"id":")", kA, R"(","files":[1]})"), "invalid type: integer `1`, expected struct AgentAssetFile"},
  });
}

TEST(AgentAssetRecord, Shape) {
  expect_shape<AgentAssetRecord>({
      kAssetObject,
      s(R"([")", kA, R"(",{"kind":"user"},"agent","n",[["p","c"]],["claude"],{},"2026-01-02T03:04:05Z","2026-01-02T03:04:05Z"])"),
      {},
      {0, 1, 2, 3, 4, 5, 7, 7, 8},
  });
  expect_shape<AgentAssetFile>({R"({"path":"p","content":"c","executable":true})", R"(["p","c",true])", {}, {0, 1, -1}});
}

TEST(AgentAssetDiscoveryRecords, Shape) {
  expect_writes<DiscoveredAssetFile>({{R"({"path":"p"})", R"({"path":"p","executable":false,"binary":false,"too_large":false})",
                                       R"({"binary":false,"executable":false,"path":"p","too_large":false})"},
                                      {R"(["p"])", R"({"path":"p","executable":false,"binary":false,"too_large":false})",
                                       R"({"binary":false,"executable":false,"path":"p","too_large":false})"}});
  expect_refuses<DiscoveredAssetFile>({{"[]", "invalid length 0, expected struct DiscoveredAssetFile with 6 elements"},
                                       {R"({"path":"p","path":"q"})", "duplicate field `path`", Path::Node}});
  expect_shape<DiscoveredAssetFile>({R"({"path":"p","content":"c","templated":"t","executable":true,"binary":true,"too_large":true})",
                                     R"(["p","c","t",true,true,true])",
                                     {"content", "templated"},
                                     {0, -1, -1, -1, -1, -1}});
  expect_writes<DiscoveredAgentAsset>(
      {{R"({"kind":"agent","name":"n","provider":"p","provider_label":"P","abs_path":"/a","files":[]})",
        R"({"kind":"agent","name":"n","provider":"p","provider_label":"P","abs_path":"/a","files":[],"legacy":false})",
        R"({"abs_path":"/a","files":[],"kind":"agent","legacy":false,"name":"n","provider":"p","provider_label":"P"})"}});
  expect_refuses<DiscoveredAgentAsset>(
      {{R"({"kind":"agent","name":"n","provider":"p","provider_label":"P","abs_path":"/a"})", "missing field `files`"}});
  expect_shape<DiscoveredAgentAsset>({R"({"kind":"skill","name":"n","provider":"p","provider_label":"P","abs_path":"/a",)"
                                      R"("files":[["f"]],"legacy":true,"symlink_target":"s"})",
                                      R"(["skill","n","p","P","/a",[],true,"s"])",
                                      {"symlink_target"},
                                      {0, 1, 2, 3, 4, 5, -1, -1}});
}

TEST(AgentAssetStatusRecords, Shape) {
  const std::string item =
      s(R"({"id":")", kA, R"(","kind":"command","name":"n","provider":"p","abs_path":"/a","state":"outdated",)"
        R"("files":[["f","/a/f","missing"]]})");
  expect_writes<AgentAssetStatusItem>({{item,
                                        s(R"({"id":")", kA, R"(","kind":"command","name":"n","provider":"p","abs_path":"/a",)"
                                          R"("state":"outdated","files":[{"path":"f","abs_path":"/a/f","state":"missing",)"
                                          R"("executable":false}]})"),
                                        s(R"({"abs_path":"/a","files":[{"abs_path":"/a/f","executable":false,"path":"f",)"
                                          R"("state":"missing"}],"id":")",
                                          kA, R"(","kind":"command","name":"n","provider":"p","state":"outdated"})")}});
  expect_refuses<AgentAssetStatusItem>({
      {s(R"({"id":")", kA, R"(","kind":"command","provider":"p","abs_path":"/a","files":[]})"), "missing field `name`"},
      {R"({"id":"x","kind":"command","name":"n","provider":"p","abs_path":"/a","state":"missing","files":[]})",
       "UUID parsing failed: "},
  });
  expect_shape<AgentAssetStatusItem>({s(R"({"id":")", kA, R"(","kind":"skill","name":"n","provider":"p","abs_path":"/a",)"
                                        R"("state":"in_sync","files":[],"detail":"d","apply_blocked_reason":"r"})"),
                                      s(R"([")", kA, R"(","skill","n","p","/a","in_sync",[],"d","r"])"),
                                      {"detail", "apply_blocked_reason"},
                                      {0, 1, 2, 3, 4, 5, 6, -1, -1}});
  expect_shape<AgentAssetFileStatus>({R"({"path":"f","abs_path":"/a","state":"missing","expected":"e","current":"c","executable":true})",
                                      R"(["f","/a","missing","e","c",true])",
                                      {"expected", "current"},
                                      {0, 1, 2, -1, -1, -1}});
}

// ---- variables, providers -------------------------------------------------------------------------

TEST(AgentVarsRecord, KeysSortedAndNodeIdsNormalised) {
  expect_writes<AgentVarsRecord>({
      {R"({"updated_at":"2026-01-02T05:04:05+02:00"})", R"({"defaults":{},"nodes":{},"updated_at":"2026-01-02T03:04:05Z"})"},
      // Text keys by their UTF-8 bytes: "B" < "a" < "b" < "é".
      {R"({"defaults":{"é":"4","b":"1","a":"2","B":"3"},"updated_at":"2026-01-02T03:04:05Z","x":1})",
       R"({"defaults":{"B":"3","a":"2","b":"1","é":"4"},"nodes":{},"updated_at":"2026-01-02T03:04:05Z"})"},
      // Two spellings of one node are one key; the later one's values are kept.
      {s(R"({"nodes":{")", kAUpper, R"(":{"z":"1"},")", kB, R"(":{"y":"2","x":"3"},")", kA,
         R"(":{"w":"4"}},"updated_at":"2026-01-02T03:04:05Z"})"),
       s(R"({"defaults":{},"nodes":{")", kB, R"(":{"x":"3","y":"2"},")", kA, R"(":{"w":"4"}},"updated_at":"2026-01-02T03:04:05Z"})")},
      {R"([{},{},"2026-01-02T03:04:05Z"])", R"({"defaults":{},"nodes":{},"updated_at":"2026-01-02T03:04:05Z"})"},
  });
  expect_refuses<AgentVarsRecord>({
      {R"({"defaults":{}})", "missing field `updated_at`"},
      {R"([{},{}])", "invalid length 2, expected struct AgentVarsRecord with 3 elements"},
      {R"({"nodes":{"node-1":{}},"updated_at":"2026-01-02T03:04:05Z"})", "UUID parsing failed: "},
      {R"({"defaults":{"a":true},"updated_at":"2026-01-02T03:04:05Z"})", "invalid type: boolean `true`, expected a string"},
      {R"({"defaults":{},"updated_at":"yesterday"})", "invalid value: string \"yesterday\", expected an RFC 3339 formatted date and time string"},
      {R"({"updated_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})", "duplicate field `updated_at`",
       Path::Node},
  });
  expect_shape<AgentVarsRecord>({s(R"({"defaults":{"a":"1"},"nodes":{")", kA, R"(":{"b":"2"}},"updated_at":"2026-01-02T03:04:05Z"})"),
                                 R"([{},{},"2026-01-02T03:04:05Z"])",
                                 {},
                                 {2, 2, 2}});
}

TEST(AgentProviderInfo, OptionalTextsLeftOut) {
  expect_writes<AgentProviderInfo>({
      {R"({"key":"k","label":"L","user_instructions":null,"user_kinds":[],"project_kinds":["skill"],"extra":1})",
       R"({"key":"k","label":"L","user_kinds":[],"project_kinds":["skill"]})",
       R"({"key":"k","label":"L","project_kinds":["skill"],"user_kinds":[]})"},
      {R"(["k","L",null,"P","D",["agent"],[]])",
       R"({"key":"k","label":"L","project_instructions":"P","user_dir":"D","user_kinds":["agent"],"project_kinds":[]})",
       R"({"key":"k","label":"L","project_instructions":"P","project_kinds":[],"user_dir":"D","user_kinds":["agent"]})"},
  });
  expect_refuses<AgentProviderInfo>({
      {R"({"key":"k","label":"L","project_kinds":[]})", "missing field `user_kinds`"},
      {R"({"key":"k","label":"L","user_kinds":["plugin"],"project_kinds":[]})",
       "unknown variant `plugin`, expected one of `skill`, `agent`, `command`"},
  });
  expect_shape<AgentProviderInfo>({R"({"key":"k","label":"L","user_instructions":"u","project_instructions":"p",)"
                                   R"("user_dir":"d","user_kinds":["skill"],"project_kinds":["command"]})",
                                   R"(["k","L","u","p","d",["skill"],["command"]])",
                                   {"user_instructions", "project_instructions", "user_dir"},
                                   {0, 1, 5, 5, 5, 5, 6}});
}

}  // namespace
}  // namespace marnox::protocol::agent_records
