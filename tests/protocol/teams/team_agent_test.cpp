// The agent of a team's sessions, its permission modes and model tiers: the wire forms a
// node sends and the client writes back, the argument path that takes only text tags, and
// the two parse operations of the user interface's free text.
#include <optional>
#include <string>
#include <vector>

#include "../uuid_time_cases.hpp"
#include "marnox/protocol/teams.hpp"

namespace marnox::protocol {
namespace team_agent_test {
namespace {

using namespace uuid_time_cases;

TEST(TeamAgent, ReadsEveryFormAndWritesTheKindFirstWithBothFields) {
  expect_round_trips<TeamAgent>({
      {R"({"kind":"llama"})", R"({"kind":"llama","args":null,"model":null})"},
      {R"({"model":"o3","kind":"codex"})", R"({"kind":"codex","args":null,"model":"o3"})"},
      {R"({"kind":"opencode","args":[]})", R"({"kind":"opencode","args":[],"model":null})"},
      {R"({"kind":"openrouter","args":null,"model":null})", R"({"kind":"openrouter","args":null,"model":null})"},
      {R"({"kind":"copilot","args":["-q"],"command":"ignored"})", R"({"kind":"copilot","args":["-q"],"model":null})"},
      {R"({"kind":"custom","command":"aider"})", R"({"kind":"custom","command":"aider","args":null})"},
      {R"({"command":"aider","model":"dropped","args":["--yes"],"kind":"custom"})",
       R"({"kind":"custom","command":"aider","args":["--yes"]})"},
      {R"(["claude"])", R"({"kind":"claude","args":null,"model":null})"},
      {R"(["claude",["a"]])", R"({"kind":"claude","args":["a"],"model":null})"},
      {R"(["custom","aider",["--yes"]])", R"({"kind":"custom","command":"aider","args":["--yes"]})"},
      // A node may name the agent by its index.
      {R"({"kind":6,"command":"aider"})", R"({"kind":"custom","command":"aider","args":null})"},
      {R"({"kind":0})", R"({"kind":"claude","args":null,"model":null})"},
      {R"([5,null,"m"])", R"({"kind":"llama","args":null,"model":"m"})"},
      // Command arguments take the text tags.
      {R"({"kind":"codex","model":"o3"})", R"({"kind":"codex","args":null,"model":"o3"})", Path::Argument},
  });
}

TEST(TeamAgent, RefusalsNameTheirCause) {
  const std::string tags = "one of `claude`, `codex`, `opencode`, `openrouter`, `copilot`, `llama`, `custom`";
  expect_refused<TeamAgent>({
      {R"({"kind":"Claude"})", "unknown variant `Claude`, expected " + tags},
      {R"({"kind":"custom"})", "missing field `command`"},
      {R"({"kind":"custom","args":[]})", "missing field `command`"},
      {R"({"args":[]})", "missing field `kind`"},
      {R"([])", "missing field `kind`"},
      {R"({"kind":"claude","kind":"codex"})", "duplicate field `kind`"},
      {R"({"kind":"claude","args":null,"args":[]})", "duplicate field `args`"},
      {R"({"kind":"codex","model":"a","model":"b"})", "duplicate field `model`"},
      {R"({"kind":"custom","command":"a","command":"b"})", "duplicate field `command`"},
      {R"(["custom"])", "invalid length 0, expected struct variant TeamAgent::Custom with 2 elements"},
      {R"(["claude",null,null,1])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["claude",null,null,1])", "invalid length 3, expected fewer elements in array", Path::Argument},
      {R"({"kind":7})", "invalid value: integer `7`, expected variant index 0 <= i < 7"},
      {R"({"kind":6,"command":"aider"})", "invalid type: integer `6`, expected variant identifier", Path::Argument},
      {R"([0])", "invalid type: integer `0`, expected variant identifier", Path::Argument},
      {R"({"kind":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"("claude")", "invalid type: string \"claude\", expected internally tagged enum TeamAgent"},
      {R"({"kind":"claude","args":"-q"})", "invalid type: string \"-q\", expected a sequence"},
      {R"({"kind":"claude","model":3})", "invalid type: integer `3`, expected a string"},
      {R"({"kind":"custom","command":null})", "invalid type: null, expected a string"},
  });
}

TEST(TeamAgent, DiagnosticTextNamesTheVariantAndItsFields) {
  EXPECT_EQ(debug_text(TeamAgent{TeamAgentCustom{"aider", std::nullopt}}),
            "Custom { command: \"aider\", args: None }");
  EXPECT_EQ(debug_text(TeamPermissionMode::AcceptEdits), "AcceptEdits");
  EXPECT_EQ(debug_text(ModelTier::Deep), "Deep");
}

TEST(TeamUnitEnums, TheWireKnowsOnlyTheSnakeCaseTexts) {
  expect_round_trips<TeamPermissionMode>({
      {R"("bypass")", R"("bypass")"},
      {R"("accept_edits")", R"("accept_edits")"},
      {R"({"plan":null})", R"("plan")"},
      {R"({"plan":{}})", R"("plan")"},
  });
  expect_round_trips<ModelTier>({
      {R"("fast")", R"("fast")"},
      {R"("balanced")", R"("balanced")"},
      {R"({"deep":null})", R"("deep")"},
  });
  const std::string modes = "one of `bypass`, `accept_edits`, `plan`";
  expect_refused<TeamPermissionMode>({
      // The user interface's aliases are not wire texts.
      {R"("acceptEdits")", "unknown variant `acceptEdits`, expected " + modes},
      {R"("accept-edits")", "unknown variant `accept-edits`, expected " + modes},
      {R"("Plan")", "unknown variant `Plan`, expected " + modes},
      {R"(1)", "invalid type: integer `1`, expected string or map"},
      {R"(null)", "invalid type: null, expected string or map"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"plan":null,"bypass":null})", "invalid value: map, expected map with a single key"},
  });
  expect_refused<ModelTier>({
      {R"("Deep")", "unknown variant `Deep`, expected one of `fast`, `balanced`, `deep`"},
      {R"("smart")", "unknown variant `smart`, expected one of `fast`, `balanced`, `deep`"},
      {R"(2)", "invalid type: integer `2`, expected string or map"},
  });
}

TEST(TeamPermissionModeParse, ComparesTheWholeTextExactly) {
  struct Case {
    const char* text;
    std::optional<TeamPermissionMode> want;
  };
  const std::vector<Case> cases = {
      {"bypass", TeamPermissionMode::Bypass},
      {"acceptEdits", TeamPermissionMode::AcceptEdits},
      {"accept_edits", TeamPermissionMode::AcceptEdits},
      {"accept-edits", TeamPermissionMode::AcceptEdits},
      {"plan", TeamPermissionMode::Plan},
      {"AcceptEdits", std::nullopt},
      {"Plan", std::nullopt},
      {" plan", std::nullopt},
      {"plan\n", std::nullopt},
      {"BYPASS", std::nullopt},
      {"accept edits", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_team_permission_mode(c.text), c.want) << '"' << c.text << '"';
}

TEST(ModelTierParse, TrimsUnicodeWhiteSpaceAndFoldsOnlyAsciiLetters) {
  struct Case {
    const char* text;
    std::optional<ModelTier> want;
  };
  const std::vector<Case> cases = {
      {"fast", ModelTier::Fast},
      {"cheap", ModelTier::Fast},
      {"small", ModelTier::Fast},
      {"balanced", ModelTier::Balanced},
      {"MEDIUM", ModelTier::Balanced},
      {"Default", ModelTier::Balanced},
      {"deep", ModelTier::Deep},
      {"Max", ModelTier::Deep},
      {"large", ModelTier::Deep},
      {" Smart\n", ModelTier::Deep},
      {"\t\v\f\rdeep\x1c", std::nullopt},          // U+001C is no white space
      {"\xc2\xa0large\xe3\x80\x80", ModelTier::Deep},  // no-break space, ideographic space
      {"\xe2\x80\xa8" "fast\xe2\x80\xa9", ModelTier::Fast},  // line and paragraph separators
      {"\xc2\x85" "cheap\xe1\x9a\x80", ModelTier::Fast},    // next line, ogham space mark
      {"\xe2\x80\x8b" "fast", std::nullopt},      // a zero-width space is no white space
      {"\xef\xbc\xa6\xef\xbc\xa1\xef\xbc\xb3\xef\xbc\xb4", std::nullopt},  // full-width FAST
      {"fast!", std::nullopt},
      {"fa st", std::nullopt},
      {"", std::nullopt},
      {" \t\n", std::nullopt},
      {"\xe2\x80\x83", std::nullopt},  // an em space alone
  };
  for (const auto& c : cases) EXPECT_EQ(parse_model_tier(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
}  // namespace team_agent_test
}  // namespace marnox::protocol
