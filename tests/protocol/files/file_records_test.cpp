// File-entry records: FsEntry with its kind, and FsTreeFile, in object and array form; the
// kind's spellings; defaults only for missing members; both written forms.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <string>

#include "marnox/protocol/files.hpp"

namespace marnox::protocol::file_records {
namespace {

FsEntry entry(FsEntryKind kind, std::uint64_t size = 0, std::optional<std::int64_t> modified = std::nullopt,
              bool symlink_dir = false) {
  return FsEntry{"a", "/d/a", kind, size, modified, symlink_dir};
}

template <class T>
struct RecordRead {
  const char* name;
  std::string text;
  std::string error;  // "" when it reads
  T expected{};
};

template <class T>
void check_read(const RecordRead<T>& c) {
  auto got = from_json<T>(c.text);
  if (c.error.empty()) {
    ASSERT_TRUE(got.has_value()) << got.error().what();
    EXPECT_EQ(*got, c.expected) << debug_text(*got);
  } else {
    ASSERT_FALSE(got.has_value()) << debug_text(*got);
    EXPECT_EQ(got.error().what(), c.error);
  }
}

template <class T>
std::string read_name(const testing::TestParamInfo<RecordRead<T>>& info) {
  return info.param.name;
}

// ---- FsEntry ---------------------------------------------------------------------------

using EntryRead = RecordRead<FsEntry>;
class EntryReading : public testing::TestWithParam<EntryRead> {};
TEST_P(EntryReading, ReadsOrFailsWithItsText) { check_read(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    FsEntry, EntryReading,
    testing::ValuesIn(std::vector<EntryRead>{
        EntryRead{"required_members_only", R"({"name":"a","path":"/d/a","kind":"file","size":3})", "",
                  entry(FsEntryKind::File, 3)},
        EntryRead{"every_member",
                  R"({"name":"a","path":"/d/a","kind":"symlink","size":0,"modified":1767225600,"is_symlink_dir":true})",
                  "", entry(FsEntryKind::Symlink, 0, 1767225600, true)},
        EntryRead{"null_modified_is_none", R"({"name":"a","path":"/d/a","kind":"dir","size":0,"modified":null})", "",
                  entry(FsEntryKind::Dir)},
        EntryRead{"modified_before_the_epoch", R"({"name":"a","path":"/d/a","kind":"dir","size":0,"modified":-60})", "",
                  entry(FsEntryKind::Dir, 0, -60)},
        EntryRead{"kind_as_single_key_map_null", R"({"name":"a","path":"/d/a","kind":{"symlink":null},"size":0})", "",
                  entry(FsEntryKind::Symlink)},
        EntryRead{"kind_as_single_key_map_empty", R"({"name":"a","path":"/d/a","kind":{"dir":{}},"size":0})", "",
                  entry(FsEntryKind::Dir)},
        EntryRead{"unknown_members_skipped", R"({"mode":"0755","name":"a","path":"/d/a","kind":"file","size":3,"x":[]})",
                  "", entry(FsEntryKind::File, 3)},
        EntryRead{"kind_capitalised", R"({"name":"a","path":"/d/a","kind":"Dir","size":0})",
                  "unknown variant `Dir`, expected one of `dir`, `file`, `symlink`"},
        EntryRead{"kind_as_whole_word", R"({"name":"a","path":"/d/a","kind":"directory","size":0})",
                  "unknown variant `directory`, expected one of `dir`, `file`, `symlink`"},
        EntryRead{"kind_as_variant_number", R"({"name":"a","path":"/d/a","kind":0,"size":0})",
                  "invalid type: integer `0`, expected string or map"},
        EntryRead{"kind_map_with_a_value", R"({"name":"a","path":"/d/a","kind":{"file":1},"size":0})",
                  "invalid type: integer `1`, expected unit"},
        EntryRead{"kind_map_with_two_keys", R"({"name":"a","path":"/d/a","kind":{"file":null,"dir":null},"size":0})",
                  "invalid value: map, expected map with a single key"},
        EntryRead{"kind_null", R"({"name":"a","path":"/d/a","kind":null,"size":0})",
                  "invalid type: null, expected string or map"},
        EntryRead{"negative_size", R"({"name":"a","path":"/d/a","kind":"file","size":-1})",
                  "invalid value: integer `-1`, expected u64"},
        EntryRead{"fractional_size", R"({"name":"a","path":"/d/a","kind":"file","size":1.5})",
                  "invalid type: floating point `1.5`, expected u64"},
        EntryRead{"null_is_symlink_dir", R"({"name":"a","path":"/d/a","kind":"file","size":0,"is_symlink_dir":null})",
                  "invalid type: null, expected a boolean"},
        EntryRead{"modified_as_text", R"({"name":"a","path":"/d/a","kind":"file","size":0,"modified":"1"})",
                  R"(invalid type: string "1", expected i64)"},
        EntryRead{"missing_size", R"({"name":"a","path":"/d/a","kind":"file"})", "missing field `size`"},
        EntryRead{"kind_twice", R"({"name":"a","path":"/d/a","kind":"file","kind":"file","size":0})",
                  "duplicate field `kind`"},
        EntryRead{"array_of_four", R"(["a","/d/a","file",3])", "", entry(FsEntryKind::File, 3)},
        EntryRead{"array_of_six", R"(["a","/d/a","symlink",0,5,true])", "", entry(FsEntryKind::Symlink, 0, 5, true)},
        EntryRead{"array_of_three", R"(["a","/d/a","file"])", "invalid length 3, expected struct FsEntry with 6 elements"},
        EntryRead{"array_of_seven", R"(["a","/d/a","file",3,null,false,0])",
                  "invalid length 7, expected 6 elements in sequence"},
        EntryRead{"not_a_record", R"(true)", "invalid type: boolean `true`, expected struct FsEntry"}}),
    read_name<FsEntry>);

struct EntryWrite {
  const char* name;
  FsEntry entry;
  std::string text;
  std::string value;
};

class EntryWriting : public testing::TestWithParam<EntryWrite> {};
TEST_P(EntryWriting, TextInDeclarationOrderAndPayloadSorted) {
  EXPECT_EQ(to_json(GetParam().entry), GetParam().text);
  EXPECT_EQ(boost::json::serialize(to_json_value(GetParam().entry)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    FsEntry, EntryWriting,
    testing::ValuesIn(std::vector<EntryWrite>{
        EntryWrite{"defaults_left_out", entry(FsEntryKind::Dir, 4096), R"({"name":"a","path":"/d/a","kind":"dir","size":4096})",
                   R"({"kind":"dir","name":"a","path":"/d/a","size":4096})"},
        EntryWrite{"every_field", entry(FsEntryKind::Symlink, 7, 1767225600, true),
                   R"({"name":"a","path":"/d/a","kind":"symlink","size":7,"modified":1767225600,"is_symlink_dir":true})",
                   R"({"is_symlink_dir":true,"kind":"symlink","modified":1767225600,"name":"a","path":"/d/a","size":7})"},
        EntryWrite{"largest_size_and_zero_time", entry(FsEntryKind::File, 18446744073709551615ull, 0),
                   R"({"name":"a","path":"/d/a","kind":"file","size":18446744073709551615,"modified":0})",
                   R"({"kind":"file","modified":0,"name":"a","path":"/d/a","size":18446744073709551615})"}}),
    [](const testing::TestParamInfo<EntryWrite>& info) { return std::string(info.param.name); });

TEST(FsEntryDebug, KindPrintsAsItsVariantName) {
  EXPECT_EQ(debug_text(entry(FsEntryKind::Symlink, 1, 2, true)),
            R"(FsEntry { name: "a", path: "/d/a", kind: Symlink, size: 1, modified: Some(2), is_symlink_dir: true })");
}

// ---- FsTreeFile ------------------------------------------------------------------------

using TreeRead = RecordRead<FsTreeFile>;
class TreeFileReading : public testing::TestWithParam<TreeRead> {};
TEST_P(TreeFileReading, ReadsOrFailsWithItsText) { check_read(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    FsTreeFile, TreeFileReading,
    testing::ValuesIn(std::vector<TreeRead>{TreeRead{"object", R"({"size":12,"path":"src/main.cpp","hash":"x"})", "", {"src/main.cpp", 12}},
                                            TreeRead{"array", R"(["src/main.cpp",12])", "", {"src/main.cpp", 12}},
                                            TreeRead{"missing_size", R"({"path":"p"})", "missing field `size`"},
                                            TreeRead{"null_path", R"({"path":null,"size":1})", "invalid type: null, expected a string"},
                                            TreeRead{"size_with_exponent", R"({"path":"p","size":1e3})",
                                                     "invalid type: floating point `1000.0`, expected u64"},
                                            TreeRead{"array_of_one", R"(["p"])", "invalid length 1, expected struct FsTreeFile with 2 elements"},
                                            TreeRead{"array_of_three", R"(["p",1,2])", "invalid length 3, expected 2 elements in sequence"}}),
    read_name<FsTreeFile>);

TEST(FsTreeFileWriting, BothFormsCarryBothFields) {
  const FsTreeFile file{"src/main.cpp", 12};
  EXPECT_EQ(to_json(file), R"({"path":"src/main.cpp","size":12})");
  EXPECT_EQ(boost::json::serialize(to_json_value(file)), R"({"path":"src/main.cpp","size":12})");
}

}  // namespace
}  // namespace marnox::protocol::file_records
