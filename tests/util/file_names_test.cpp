// Names from the page or a node made into paths: a name that is not one plain file name is
// refused with its reason, never cut at a NUL byte or cleaned up.
#include "marnox/util/file_names.hpp"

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
      {"", "file name is empty"},
      {"ev\0il.txt"s, "file name contains a NUL byte"},
      {"\0"s, "file name contains a NUL byte"},
      {"evil\0"s, "file name contains a NUL byte"},
      {"../x\0"s, "file name contains a NUL byte"},
      {".", "file name names a folder"},
      {"..", "file name names a folder"},
      {"a/b", "file name contains a path separator"},
      {"../x", "file name contains a path separator"},
      {"/etc/passwd", "file name contains a path separator"},
      {"x/", "file name contains a path separator"},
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
      EXPECT_EQ(joined.error(), *c.why) << c.name;
    }
  }
  EXPECT_EQ(*names::join_name("/", "x"), fs::path("/x"));
  EXPECT_EQ(*names::join_name("", "x"), fs::path("x"));
}

// A whole path may name any folder; only a NUL byte, where the system would stop reading,
// is refused, wherever it stands.
TEST(FileNames, WholeTextHoldsNoNulByte) {
  for (const std::string& text : {"/home/u/../u/a b"s, ""s, "dir/../x"s}) EXPECT_TRUE(names::whole(text)) << text;
  for (const std::string& text : {"/tmp/ev\0il"s, "dir\0/x"s, "\0"s, "x\0"s}) {
    const auto refused = names::whole(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), "file name contains a NUL byte");
  }
}

// Lengths at the system's limits and one past: a whole path of 4095 bytes, a name of 255.
TEST(FileNames, FitsWhatTheSystemTakes) {
  const fs::path here = fs::temp_directory_path();
  const fs::path missing = here / "marnox-no-such-folder" / "below";
  auto long_path = [](std::size_t bytes) {
    std::string s;
    while (s.size() + 101 < bytes) s += "/" + std::string(100, 'd');
    return s + "/" + std::string(bytes - s.size() - 1, 'f');
  };
  auto two_byte = [](std::size_t chars, const char* tail) {
    std::string s;
    for (std::size_t i = 0; i < chars; ++i) s += "\xc3\xa9";
    return s + tail;
  };
  struct Case {
    fs::path path;
    bool fits;
  };
  const Case cases[] = {
      {here / std::string(255, 'n'), true},
      {here / std::string(256, 'n'), false},
      {here / std::string(300, 'n'), false},
      // Bytes are counted, not characters.
      {here / two_byte(127, "a"), true},
      {here / two_byte(128, ""), false},
      // A folder not made yet takes what the system's folders take.
      {missing / std::string(255, 'n'), true},
      {missing / std::string(256, 'n'), false},
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
      {long_path(4095), true},
      {long_path(4096), false},
      {long_path(4095) + "/", false},
  };
  for (const auto& c : cases) {
    const auto fits = names::fits(c.path);
    EXPECT_EQ(bool(fits), c.fits) << c.path.native().size() << " " << c.path.filename().native().size();
    if (!fits) {
      EXPECT_EQ(fits.error(), "File name too long (os error 36)");
    }
  }
  EXPECT_EQ(names::name_max(missing), 255u);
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
