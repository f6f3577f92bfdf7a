// A JSON text read by its tokens alone: where it writes lone surrogates, and its top-level
// members as written, also for a text the parser refuses.
#include "marnox/protocol/json_text.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>
#include <vector>

namespace json_text = marnox::protocol::json_text;

namespace json_text_test {
namespace {

TEST(JsonText, LoneSurrogatesAndTheTextWithoutThem) {
  struct Case {
    std::string text;
    std::vector<std::size_t> at;
  };
  const Case cases[] = {
      {R"({"a":"\udc80"})", {6}},
      {R"({"a":"x\uDBFFy"})", {7}},
      {R"({"a":"\ud800\u0041"})", {6}},
      {R"({"a":"\ud800\ud800\udc00"})", {6}},
      {R"({"a":"\udc00\ud800"})", {6, 12}},
      {R"(["\ud800"])", {2}},
      {R"({"\udc80":1})", {2}},
      // A pair, an escaped backslash, other escapes, and text outside strings are not.
      {R"({"a":"\ud83d\ude00"})", {}},
      {R"({"a":"\\udc80"})", {}},
      {R"({"a":"\"\udc80"})", {8}},
      {R"({"a":"\n\u0041\t"})", {}},
      {R"({"a":1} \udc80)", {}},
      // A broken escape is left to the parser.
      {R"({"a":"\ud8)", {}},
      {R"({"a":"\ud800\u12)", {6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto at = json_text::lone_surrogates(c.text);
    EXPECT_EQ(at, c.at);
    const std::string without = json_text::without_lone_surrogates(c.text, at);
    ASSERT_EQ(without.size(), c.text.size());
    for (const std::size_t i : at) EXPECT_EQ(without.substr(i, 6), R"(\ufffd)");
    if (c.at.empty()) continue;
    boost::system::error_code ec;
    (void)boost::json::parse(c.text, ec);
    EXPECT_TRUE(ec) << "the parser takes it as it is";
    if (c.text.back() == '}' || c.text.back() == ']') {
      (void)boost::json::parse(without, ec);
      EXPECT_FALSE(ec) << without;
    }
  }
}

TEST(JsonText, TopLevelMembersAsWritten) {
  struct Member {
    std::string key;
    std::string value;
  };
  struct Case {
    std::string text;
    std::vector<Member> members;
  };
  const Case cases[] = {
      {R"({"id":7,"cmd":"x","args":{"a":[1,"]}",{"b":"\"}"}]},"w":null})",
       {{"id", "7"}, {"cmd", R"("x")"}, {"args", R"({"a":[1,"]}",{"b":"\"}"}]})"}, {"w", "null"}}},
      {" { \"id\" : -1.5e3 ,\n\"s\":\"a,b\"}\n", {{"id", "-1.5e3"}, {"s", R"("a,b")"}}},
      {R"({"k":1,"k":2})", {{"k", "1"}, {"k", "2"}}},
      {R"({"\u0069d":3,"a\"b":true})", {{"id", "3"}, {"a\"b", "true"}}},
      {R"({"\udc80":3})", {{R"(\udc80)", "3"}}},
      {"{}", {}},
      // Not an object, or broken: what stands before the fault.
      {"[1,2]", {}},
      {"", {}},
      {R"({"id":5,"cmd":"x","args":{"a":})", {{"id", "5"}, {"cmd", R"("x")"}, {"args", R"({"a":})"}}},
      {R"({"id":5,"args":{"a":"unclosed)", {{"id", "5"}, {"args", R"({"a":"unclosed)"}}},
      {R"({"id":5 "cmd":"x"})", {{"id", "5"}}},
      {R"({"id":5,"cmd)", {{"id", "5"}}},
      {R"({"id":)", {}},
      {R"({"id")", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto members = json_text::top_level_members(c.text);
    ASSERT_EQ(members.size(), c.members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(members[i].key, c.members[i].key);
      EXPECT_EQ(members[i].value, c.members[i].value);
      EXPECT_EQ(c.text.substr(members[i].at, members[i].value.size()), members[i].value);
    }
  }
}

}  // namespace
}  // namespace json_text_test
