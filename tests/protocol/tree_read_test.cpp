// The tree a text is read into: long lists and lists within lists keep every value in its
// place and order wherever their containers open and close (also in memory an earlier tree
// left behind), escaped and very long strings come out unescaped, and a text cut short is
// an error at its end. The memory kept between trees goes back once smaller texts follow.
#include <gtest/gtest.h>

#include <string>

#include <boost/json/parse.hpp>

#include "marnox/protocol/json_tree.hpp"

using marnox::protocol::Document;
using marnox::protocol::Member;
using marnox::protocol::parse_tree;
using marnox::protocol::TreeMemory;
using marnox::protocol::Value;

namespace {

// Element i of the lists below: every seventh a list of its own holding a string with
// escapes and an object, the rest plain numbers, so inner containers open and close with
// the outer list's values pending at every count.
std::string element(std::size_t i) {
  if (i % 7) return std::to_string(i);
  return "[" + std::to_string(i) + R"(,"a\"b\\c\n)" + std::to_string(i) + R"(\u00e9",{"k":)" + std::to_string(i) +
         R"(,"l":[true,null]}])";
}

void expect_element(const Value& v, std::size_t i) {
  if (i % 7) {
    ASSERT_EQ(v.kind(), Value::Kind::U64) << i;
    ASSERT_EQ(v.as_u64(), i);
    return;
  }
  ASSERT_EQ(v.kind(), Value::Kind::Array) << i;
  const auto items = v.as_array();
  ASSERT_EQ(items.size(), 3u) << i;
  ASSERT_EQ(items[0].as_u64(), i);
  ASSERT_EQ(items[1].as_string(), "a\"b\\c\n" + std::to_string(i) + "\xc3\xa9");
  const auto o = items[2].as_object();
  ASSERT_EQ(o.size(), 2u) << i;
  ASSERT_EQ(o[0].key(), "k");
  ASSERT_EQ(o[0].value.as_u64(), i);
  ASSERT_EQ(o[1].key(), "l");
  ASSERT_EQ(o[1].value.as_array().size(), 2u);
  ASSERT_TRUE(o[1].value.as_array()[1].is_null());
}

std::string long_list_text(std::size_t n) {
  std::string text = R"({"first":[)";
  for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + element(i);
  // An object of as many members after the list, so the outer object's pending members
  // grow over storage the list left behind.
  text += R"(],"second":{)";
  for (std::size_t i = 0; i < n; ++i) text += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + element(i);
  text += "}}";
  return text;
}

void expect_long_list(const Document& doc, std::size_t n) {
  const auto root = doc.root().as_object();
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(root[0].key(), "first");
  EXPECT_EQ(root[1].key(), "second");
  const auto list = root[0].value.as_array();
  ASSERT_EQ(list.size(), n);
  for (std::size_t i = 0; i < n; ++i) expect_element(list[i], i);
  const auto members = root[1].value.as_object();
  ASSERT_EQ(members.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(members[i].key(), "m" + std::to_string(i));
    expect_element(members[i].value, i);
  }
}

// Counts around the places where the pending values move into storage of another kind
// (a few dozen, then every thousand or so), and far past them.
class LongLists : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongLists, KeepEveryValueInItsPlace) {
  const std::size_t n = GetParam();
  const std::string text = long_list_text(n);
  Document doc(text.size());
  std::optional<marnox::protocol::TextPosition> trailing;
  const auto err = parse_tree(text, doc, nullptr, trailing);
  ASSERT_FALSE(err) << err->what();
  expect_long_list(doc, n);
}

// Read again and again in memory the earlier trees (of this list and of smaller and larger
// ones) gave back: each tree is its own text's, whatever its blocks held before.
TEST_P(LongLists, KeepEveryValueInItsPlaceInMemoryKeptFromEarlierTrees) {
  const std::size_t n = GetParam();
  TreeMemory memory;
  for (const std::size_t count : {n, n, n / 2, n + 40, n}) {
    const std::string text = long_list_text(count);
    memory.fit(text.size());
    Document doc(text.size(), &memory);
    std::optional<marnox::protocol::TextPosition> trailing;
    const auto err = parse_tree(text, doc, nullptr, trailing);
    ASSERT_FALSE(err) << err->what();
    expect_long_list(doc, count);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, LongLists,
                         ::testing::Values(0, 1, 31, 32, 33, 1055, 1056, 1057, 2080, 2081, 20000));

TEST(TreeRead, AHugeStringWithEscapesAtBothEndsComesOutWhole) {
  const std::string middle(3u << 20, 'x');
  const std::string text = R"([1,"\"\u00e9)" + middle + R"(\n\ud83d\ude00",2])";
  Document doc(text.size());
  std::optional<marnox::protocol::TextPosition> trailing;
  const auto err = parse_tree(text, doc, nullptr, trailing);
  ASSERT_FALSE(err) << err->what();
  const auto items = doc.root().as_array();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].as_string(), "\"\xc3\xa9" + middle + "\n\xf0\x9f\x98\x80");
  EXPECT_EQ(items[2].as_u64(), 2u);
}

// The point of the kept memory: a second tree like the first takes no block beyond those
// the first gave back. And its bound: a text far smaller than the list gives them all back.
TEST(TreeMemory, ALikeTreeReusesTheBlocksAndASmallTextGivesThemBack) {
  const std::string large = long_list_text(20000);
  TreeMemory memory;
  std::size_t kept = 0, kept_while_read = 0;
  for (int round = 0; round < 3; ++round) {
    memory.fit(large.size());
    {
      Document doc(large.size(), &memory);
      std::optional<marnox::protocol::TextPosition> trailing;
      ASSERT_FALSE(parse_tree(large, doc, nullptr, trailing));
      // While the tree lives, what it took is lent, whichever round it is.
      if (round == 0) kept_while_read = memory.kept_bytes();
      EXPECT_EQ(memory.kept_bytes(), kept_while_read) << "round " << round;
    }
    if (round == 0) kept = memory.kept_bytes();
    EXPECT_GE(memory.kept_bytes(), large.size()) << "round " << round;
    EXPECT_EQ(memory.kept_bytes(), kept) << "round " << round << ": no block beyond the first tree's";
  }
  // A text of an eighth of what is kept or more may still use it; a smaller one, such as
  // a small message after the list, gives it all back.
  memory.fit(kept / TreeMemory::kFitRatio);
  EXPECT_EQ(memory.kept_bytes(), kept);
  for (const std::size_t small : {kept / TreeMemory::kFitRatio - 1, std::size_t{2}, std::size_t{0}}) {
    memory.fit(small);
    EXPECT_EQ(memory.kept_bytes(), 0u) << small;
  }
  // A small text's tree (in the document's own block) keeps nothing.
  const std::string tiny = R"({"a":[1,2,3]})";
  {
    Document doc(tiny.size(), &memory);
    std::optional<marnox::protocol::TextPosition> trailing;
    ASSERT_FALSE(parse_tree(tiny, doc, nullptr, trailing));
  }
  EXPECT_EQ(memory.kept_bytes(), 0u);
}

// A member's key of any length, as a view of the text or unescaped into the arena, and on
// either side of the length the value's word holds: the key and every kind and size of
// value beside it come out as written, read from the text and built from a parsed value.
TEST(TreeRead, KeysOfEveryLengthKeepThemselvesAndTheirValues) {
  constexpr std::size_t kLong = Member::kLongKey;
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, kLong - 1, kLong, kLong + 1, std::size_t{3} << 20}) {
    for (const bool escaped : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (escaped ? " escaped" : ""));
      std::string key(length, 'k'), written = key;
      if (escaped && length) {
        key.front() = '\n';
        written.replace(0, 1, "\\n");
      }
      const std::string text = R"({"s":"abc",")" + written + R"(":[1,{"n":-5}],"z":")" + written + R"(","m":{")" +
                               written + R"(":true}})";
      const auto check = [&](const Value& root) {
        const auto o = root.as_object();
        ASSERT_EQ(o.size(), 4u);
        EXPECT_EQ(o[0].key(), "s");
        EXPECT_EQ(o[0].value.as_string(), "abc");
        EXPECT_EQ(o[1].key(), key);
        ASSERT_EQ(o[1].value.kind(), Value::Kind::Array);
        const auto items = o[1].value.as_array();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].as_u64(), 1u);
        ASSERT_EQ(items[1].as_object().size(), 1u);
        EXPECT_EQ(items[1].as_object()[0].key(), "n");
        EXPECT_EQ(items[1].as_object()[0].value.as_i64(), -5);
        EXPECT_EQ(o[2].key(), "z");
        EXPECT_EQ(o[2].value.as_string(), key);
        ASSERT_EQ(o[3].value.as_object().size(), 1u);
        EXPECT_EQ(o[3].value.as_object()[0].key(), key);
        EXPECT_TRUE(o[3].value.as_object()[0].value.as_bool());
      };
      Document doc(text.size());
      std::optional<marnox::protocol::TextPosition> trailing;
      const auto err = parse_tree(text, doc, nullptr, trailing);
      ASSERT_FALSE(err) << err->what();
      check(doc.root());
      Document built;
      check(marnox::protocol::tree_from_json_value(boost::json::parse(text), built));
    }
  }
}

// A long list cut anywhere (inside a number, a string, an escape, between values) is the
// end of the text, at its end, and never a tree.
TEST(TreeRead, ALongListCutShortIsAnErrorAtItsEnd) {
  std::string text = "[";
  for (std::size_t i = 0; i < 3000; ++i) text += (i ? "," : "") + element(i);
  text += "]";
  for (const std::size_t cut : {std::size_t{1}, std::size_t{2}, text.size() / 3, text.find("\\u00e9", text.size() / 2) + 3,
                                text.size() / 2, text.size() - 1}) {
    Document doc(cut);
    std::optional<marnox::protocol::TextPosition> trailing;
    const auto err = parse_tree(std::string_view(text).substr(0, cut), doc, nullptr, trailing);
    ASSERT_TRUE(err) << "cut at " << cut;
    EXPECT_EQ(err->text, "EOF while parsing a value") << "cut at " << cut;
    ASSERT_TRUE(err->position) << "cut at " << cut;
    EXPECT_EQ(err->position->column, cut + 1) << "cut at " << cut;
  }
}

// The tree's shape as text: members in the tree's order, every value a number.
std::string shape(const Value& v) {
  if (v.kind() == Value::Kind::Array) {
    std::string out = "[";
    for (const Value& x : v.as_array()) out += (out.size() > 1 ? "," : "") + shape(x);
    return out + "]";
  }
  if (v.kind() == Value::Kind::Object) {
    std::string out = "{";
    for (const Member& m : v.as_object()) out += (out.size() > 1 ? "," : "") + std::string(m.key()) + ":" + shape(m.value);
    return out + "}";
  }
  return std::to_string(v.as_u64());
}

// Read as a JSON value holds it, each object is a sorted map: its members in ascending byte
// order of the unescaped keys (so a letter beyond ASCII after every ASCII one, and upper
// case before lower), a repeated key once with its last value, at every depth; lists keep
// their order. Read as written, the same text keeps its order and its repeats.
TEST(TreeRead, AsAValueEachObjectIsASortedMap) {
  struct Case {
    const char* text;
    const char* sorted;
    const char* written;
  };
  const Case cases[] = {
      {R"({"b":1,"a":2,"B":3})", "{B:3,a:2,b:1}", "{b:1,a:2,B:3}"},
      {R"({"\u00e9":1,"z":2,"e":3})", "{e:3,z:2,\xc3\xa9:1}", "{\xc3\xa9:1,z:2,e:3}"},
      {R"({"ab":1,"a":2,"":3})", "{:3,a:2,ab:1}", "{ab:1,a:2,:3}"},
      {R"({"a":1,"b":2,"a":3,"a":4})", "{a:4,b:2}", "{a:1,b:2,a:3,a:4}"},
      {R"({"a":{"y":1},"a":{"x":2}})", "{a:{x:2}}", "{a:{y:1},a:{x:2}}"},
      {R"({"o":{"y":[3,1,{"d":1,"c":2,"d":5}],"x":0}})", "{o:{x:0,y:[3,1,{c:2,d:5}]}}", "{o:{y:[3,1,{d:1,c:2,d:5}],x:0}}"},
      {R"([{"b":1,"a":2},{}])", "[{a:2,b:1},{}]", "[{b:1,a:2},{}]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<marnox::protocol::TextPosition> trailing;
    Document sorted;
    ASSERT_FALSE(marnox::protocol::parse_value_tree(c.text, sorted, trailing));
    EXPECT_EQ(shape(sorted.root()), c.sorted);
    Document written;
    ASSERT_FALSE(parse_tree(c.text, written, nullptr, trailing));
    EXPECT_EQ(shape(written.root()), c.written);
  }
}

}  // namespace

// A list's items given back as they are read: what goes back is only what the items read
// so far wrote, never the members before or after the list nor the items still to come
// (each read after the release is checked, and under the sanitizers a read of freed memory
// fails on its own), and a message's other lists are not touched.
namespace {

// Objects, each with an escaped string (a copy in the tree's arena, not a view of the text).
std::string object_items(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i)
    text += (i ? "," : "") + std::string(R"({"i":)") + std::to_string(i) + R"(,"s":"x\"y)" + std::to_string(i) + R"("})";
  return text;
}

void expect_object_item(const Value& v, std::size_t i) {
  const auto o = v.as_object();
  ASSERT_EQ(o.size(), 2u) << i;
  ASSERT_EQ(o[0].value.as_u64(), i);
  ASSERT_EQ(o[1].value.as_string(), "x\"y" + std::to_string(i));
}

}  // namespace

TEST(ListRelease, TheLargestListGoesBackAsItsItemsAreReadAndNothingElse) {
  constexpr std::size_t n = 20000;
  const std::string text = R"({"before":[)" + object_items(300) + R"(],"list":[)" + object_items(n) +
                           R"(],"after":[)" + object_items(300) + "]}";
  for (const bool kept : {false, true}) {
    TreeMemory memory;
    Document doc(text.size(), kept ? &memory : nullptr);
    std::optional<marnox::protocol::TextPosition> trailing;
    ASSERT_FALSE(parse_tree(text, doc, nullptr, trailing));
    const auto root = doc.root().as_object();
    {
      marnox::protocol::ListReleaseScope scope(doc.root(), doc);
      const auto list = root[1].value.as_array();
      // Other lists read while armed release nothing.
      const auto before = root[0].value.as_array();
      for (std::size_t i = 0; i < before.size(); ++i) marnox::protocol::item_read(before, i);
      EXPECT_EQ(doc.released_blocks(), 0u);
      for (std::size_t i = 0; i < n; ++i) {
        expect_object_item(list[i], i);
        marnox::protocol::item_read(list, i);
        // The next item is whole after the release behind it.
        if (i + 1 < n) expect_object_item(list[i + 1], i + 1);
      }
      // All but the blocks around the list's two ends.
      EXPECT_GE(doc.released_blocks() + 4, doc.block_count()) << "kept: " << kept;
    }
    for (std::size_t i = 0; i < 300; ++i) {
      expect_object_item(root[0].value.as_array()[i], i);
      expect_object_item(root[2].value.as_array()[i], i);
    }
    // Out of the scope, the list is an ordinary one again.
    const std::size_t released = doc.released_blocks();
    const auto list = root[1].value.as_array();
    marnox::protocol::item_read(list, n - 1);
    EXPECT_EQ(doc.released_blocks(), released);
  }
}

// Its bound: what a reader's memory keeps of a read list is a small part of the tree (the
// blocks around the list's ends), the rest is the C library's again.
TEST(ListRelease, AReaderKeepsOnlyTheBlocksAroundTheListsEnds) {
  constexpr std::size_t n = 50000;
  const std::string text = R"({"list":[)" + object_items(n) + "]}";
  const auto kept_after = [&](bool release) {
    TreeMemory memory;
    {
      Document doc(text.size(), &memory);
      std::optional<marnox::protocol::TextPosition> trailing;
      EXPECT_FALSE(parse_tree(text, doc, nullptr, trailing));
      marnox::protocol::ListReleaseScope scope(doc.root(), doc);
      const auto list = doc.root().as_object()[0].value.as_array();
      if (release)
        for (std::size_t i = 0; i < n; ++i) marnox::protocol::item_read(list, i);
    }
    return memory.kept_bytes();
  };
  const std::size_t whole = kept_after(false);
  EXPECT_GT(whole, text.size());
  EXPECT_LT(kept_after(true), whole / 3);
}

// A list too short to be worth it, or a root that is no object, arms nothing.
TEST(ListRelease, ShortListsAndOtherRootsAreLeftAlone) {
  for (const std::string& text : {R"({"list":[)" + object_items(marnox::protocol::ListReleaseScope::kMinItems - 1) + "]}",
                                  "[" + object_items(5000) + "]"}) {
    Document doc(text.size());
    std::optional<marnox::protocol::TextPosition> trailing;
    ASSERT_FALSE(parse_tree(text, doc, nullptr, trailing));
    marnox::protocol::ListReleaseScope scope(doc.root(), doc);
    EXPECT_EQ(marnox::protocol::tl_list_release.items, nullptr);
  }
}
