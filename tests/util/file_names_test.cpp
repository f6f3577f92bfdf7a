// Names from the page or a node made into paths: a name that is not one plain file name is
// refused with its reason, never cut at a NUL byte or cleaned up.
#include "marnox/util/file_names.hpp"
#include "marnox/util/version.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace names = marnox::util::file_names;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace file_names_test {
namespace {

TEST(FileNames, JoinTakesOnlyOnePlainName) {
  struct Case {
    std::string name;
    std::optional<std::string> why;  // none: joined
  };
  const Case cases[] = {
      {"report.pdf", std::nullopt},
      {"a..b", std::nullopt},
      {"...", std::nullopt},
      {".hidden", std::nullopt},
      {"back\\slash", std::nullopt},  // an ordinary character here
      {"caf\xc3\xa9 \t.txt", std::nullopt},
      {"", "it is empty"},
      {"ev\0il.txt"s, "it holds a NUL byte"},
      {"\0"s, "it holds a NUL byte"},
      {"evil\0"s, "it holds a NUL byte"},
      {"../x\0"s, "it holds a NUL byte"},
      {".", "it names a folder"},
      {"..", "it names a folder"},
      {"a/b", "it holds a path separator"},
      {"../x", "it holds a path separator"},
      {"/etc/passwd", "it holds a path separator"},
      {"x/", "it holds a path separator"},
  };
  for (const fs::path dir : {"/d", "/d/", "/d//", "rel/d"}) {
    for (const auto& c : cases) {
      const auto joined = names::join_name(dir, c.name);
      EXPECT_EQ(names::is_plain_name(c.name), !c.why) << c.name;
      if (!c.why) {
        ASSERT_TRUE(joined) << c.name << ": " << joined.error();
        EXPECT_EQ(joined->parent_path(), fs::path(dir.native().substr(0, dir.native().find_last_not_of('/') + 1)));
        EXPECT_EQ(joined->filename().native(), c.name);
        continue;
      }
      ASSERT_FALSE(joined) << c.name;
      EXPECT_EQ(joined.error(), "invalid file name " + marnox::util::version::describe(c.name) + ": " + *c.why)
          << c.name;
    }
  }
  const auto nul = names::join_name("/d", "ev\0il.txt"s);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), R"(invalid file name "ev\0il.txt": it holds a NUL byte)");
  EXPECT_EQ(*names::join_name("/", "x"), fs::path("/x"));
  EXPECT_EQ(*names::join_name("", "x"), fs::path("x"));
}

// A whole path may name any folder; only a NUL byte, where the system would stop reading,
// is refused. A name of which only a part is kept is refused for one anywhere.
TEST(FileNames, WholePathsAndNamesHoldNoNulByte) {
  EXPECT_EQ(*names::whole_path("/home/u/../u/a b"), fs::path("/home/u/../u/a b"));
  EXPECT_EQ(*names::whole_path(""), fs::path());
  const auto path = names::whole_path("/tmp/ev\0il"s);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), R"(invalid path "/tmp/ev\0il": it holds a NUL byte)");
  EXPECT_TRUE(names::whole_name("dir/../x"));
  const auto name = names::whole_name("dir\0/x"s);
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error(), R"(invalid file name "dir\0/x": it holds a NUL byte)");
}

TEST(FileNames, PlainPath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\\\?\\UNC\\server\\share", "\\\\server\\share"},
      {"\\\\?\\C:\\x", "C:\\x"},
      {"/home/u/.config", "/home/u/.config"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(names::plain_path(in).native(), out);
}

}  // namespace
}  // namespace file_names_test
