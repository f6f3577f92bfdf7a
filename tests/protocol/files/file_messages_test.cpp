// The node's file messages, node-wide and inside projects: the exact text of every variant,
// defaults, repeated and unknown members, the array form, number ranges and the Base64
// fault texts of their byte fields.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <string>
#include <vector>

#include "message_rows.hpp"

namespace marnox::protocol {
namespace file_messages_test {
namespace {

using namespace rows;

const FsEntry kDirEntry{"src", "/home/u/src", FsEntryKind::Dir, 4096, 1767225600, false};
const FsEntry kLinkEntry{"lib", "/home/u/lib", FsEntryKind::Symlink, 0, std::nullopt, true};
constexpr const char* kDirEntryText =
    R"({"name":"src","path":"/home/u/src","kind":"dir","size":4096,"modified":1767225600})";
constexpr const char* kLinkEntryText = R"({"name":"lib","path":"/home/u/lib","kind":"symlink","size":0,"is_symlink_dir":true})";

std::string s(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out.append(p);
  return out;
}

// ---- exact text ------------------------------------------------------------------------

class FileGolden : public testing::TestWithParam<Golden> {};
TEST_P(FileGolden, ExactTextBothWays) { check_golden(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    NodeFiles, FileGolden,
    testing::ValuesIn(std::vector<Golden>{
        Golden{"fs_list_result", msg(server::FsListResult{"node-1", "/home/u", "/home", {kDirEntry, kLinkEntry}, true}),
               s({R"({"type":"fs_list_result","node_id":"node-1","path":"/home/u","parent":"/home","entries":[)",
                  kDirEntryText, ",", kLinkEntryText, R"(],"truncated":true})"})},
        Golden{"fs_list_result_bare", msg(server::FsListResult{"", "/", std::nullopt, {}, false}),
               R"({"type":"fs_list_result","node_id":"","path":"/","parent":null,"entries":[],"truncated":false})"},
        Golden{"fs_tree_result", msg(server::FsTreeResult{"node-1", "/src", {{"a.c", 1}, {"b/c.h", 0}}, true}),
               R"({"type":"fs_tree_result","node_id":"node-1","path":"/src","files":[{"path":"a.c","size":1},)"
               R"({"path":"b/c.h","size":0}],"truncated":true})"},
        Golden{"fs_text_content", msg(server::FsTextContent{"node-1", "/etc/motd", "hi \"there\"\n", "e3b0"}),
               R"({"type":"fs_text_content","node_id":"node-1","path":"/etc/motd","content":"hi \"there\"\n","sha256":"e3b0"})"},
        Golden{"fs_binary_content",
               msg(server::FsBinaryContent{"node-1", "/bin/x", Base64Bytes{{0, 10, 255}}, "application/octet-stream", "ff"}),
               R"({"type":"fs_binary_content","node_id":"node-1","path":"/bin/x","data":"AAr/",)"
               R"("mime":"application/octet-stream","sha256":"ff"})"},
        Golden{"fs_chunk", msg(server::FsChunk{kRequestText, "node-1", bytes("hello"), 8388608, 8388613, true}),
               R"({"type":"fs_chunk","request_id":"$R","node_id":"node-1","data":"aGVsbG8=","offset":8388608,)"
               R"("total_size":8388613,"eof":true})"},
        Golden{"fs_chunk_error", msg(server::FsChunkError{kRequestText, "node-1", "permission denied"}),
               R"({"type":"fs_chunk_error","request_id":"$R","node_id":"node-1","message":"permission denied"})"},
        Golden{"fs_error", msg(server::FsError{"node-1", "/nope", "not found"}),
               R"({"type":"fs_error","node_id":"node-1","path":"/nope","message":"not found"})"},
        Golden{"fs_saved", msg(server::FsSaved{"node-1", "/etc/motd", "ab"}),
               R"({"type":"fs_saved","node_id":"node-1","path":"/etc/motd","sha256":"ab"})"},
        Golden{"fs_write_conflict", msg(server::FsWriteConflict{"node-1", "/etc/motd", "cd"}),
               R"({"type":"fs_write_conflict","node_id":"node-1","path":"/etc/motd","current_sha256":"cd"})"},
        Golden{"fs_action_result", msg(server::FsActionResult{"node-1", "ui-7", "/tmp/new"}),
               R"({"type":"fs_action_result","node_id":"node-1","request_id":"ui-7","path":"/tmp/new"})"},
        Golden{"fs_action_error", msg(server::FsActionError{"node-1", "ui-7", "exists"}),
               R"({"type":"fs_action_error","node_id":"node-1","request_id":"ui-7","message":"exists"})"}}),
    golden_name);

INSTANTIATE_TEST_SUITE_P(
    ProjectFiles, FileGolden,
    testing::ValuesIn(std::vector<Golden>{
        Golden{"project_file_list", msg(server::ProjectFileList{kProject, "src", {kDirEntry, kLinkEntry}}),
               s({R"({"type":"project_file_list","project_id":"$P","path":"src","entries":[)", kDirEntryText, ",",
                  kLinkEntryText, "]}"})},
        Golden{"project_file_list_empty", msg(server::ProjectFileList{kProject, "", {}}),
               R"({"type":"project_file_list","project_id":"$P","path":"","entries":[]})"},
        Golden{"project_file_content", msg(server::ProjectFileContent{kProject, "README.md", "# x\t\u00e9", "9f"}),
               "{\"type\":\"project_file_content\",\"project_id\":\"$P\",\"path\":\"README.md\",\"content\":\"# x\\t\u00e9\","
               "\"sha256\":\"9f\"}"},
        Golden{"project_file_binary", msg(server::ProjectFileBinary{kProject, "logo.png", bytes("PNG"), "image/png", "01"}),
               R"({"type":"project_file_binary","project_id":"$P","path":"logo.png","data":"UE5H","mime":"image/png","sha256":"01"})"},
        Golden{"project_file_chunk", msg(server::ProjectFileChunk{kRequestText, bytes(""), 0, 0, true}),
               R"({"type":"project_file_chunk","request_id":"$R","data":"","offset":0,"total_size":0,"eof":true})"},
        Golden{"project_file_chunk_error", msg(server::ProjectFileChunkError{kRequestText, "denied"}),
               R"({"type":"project_file_chunk_error","request_id":"$R","message":"denied"})"},
        Golden{"project_file_error", msg(server::ProjectFileError{kProject, "missing.txt", "no such file"}),
               R"({"type":"project_file_error","project_id":"$P","path":"missing.txt","message":"no such file"})"}}),
    golden_name);

// ---- reading ---------------------------------------------------------------------------

class FileMessageReading : public testing::TestWithParam<ReadCase> {};
TEST_P(FileMessageReading, ReadsOrFailsWithItsText) { EXPECT_EQ(decode_error(GetParam().text), GetParam().error); }

INSTANTIATE_TEST_SUITE_P(
    Fields, FileMessageReading,
    testing::ValuesIn(std::vector<ReadCase>{
        ReadCase{"list_truncated_null",
                 R"({"type":"fs_list_result","node_id":"n","path":"/","entries":[],"truncated":null})",
                 "invalid type: null, expected a boolean"},
        ReadCase{"list_entries_null", R"({"type":"fs_list_result","node_id":"n","path":"/","entries":null})",
                 "invalid type: null, expected a sequence"},
        ReadCase{"list_one_bad_entry",
                 R"({"type":"fs_list_result","node_id":"n","path":"/","entries":[)" + std::string(kDirEntryText) +
                     R"(,{"name":"x","path":"/x","kind":"File","size":1}]})",
                 "unknown variant `File`, expected one of `dir`, `file`, `symlink`"},
        ReadCase{"list_node_id_missing", R"({"type":"fs_list_result","path":"/","entries":[]})",
                 "missing field `node_id`"},
        ReadCase{"path_twice_with_equal_values", R"({"type":"fs_error","node_id":"n","path":"/a","path":"/a","message":"m"})",
                 "duplicate field `path`"},
        ReadCase{"unknown_members_of_any_type",
                 R"({"type":"fs_saved","future":{"a":[null]},"node_id":"n","path":"/a","sha256":"s","more":1.5})", ""},
        ReadCase{"tree_truncated_null",
                 R"({"type":"fs_tree_result","node_id":"n","path":"/","files":[],"truncated":null})",
                 "invalid type: null, expected a boolean"},
        ReadCase{"tree_file_without_size", R"({"type":"fs_tree_result","node_id":"n","path":"/","files":[{"path":"a"}]})",
                 "missing field `size`"},
        ReadCase{"chunk_offset_negative",
                 R"({"type":"fs_chunk","request_id":"r","node_id":"n","data":"","offset":-1,"total_size":0,"eof":true})",
                 "invalid value: integer `-1`, expected u64"},
        ReadCase{"chunk_offset_fraction",
                 R"({"type":"fs_chunk","request_id":"r","node_id":"n","data":"","offset":1.5,"total_size":0,"eof":true})",
                 "invalid type: floating point `1.5`, expected u64"},
        ReadCase{"chunk_offset_text",
                 R"({"type":"fs_chunk","request_id":"r","node_id":"n","data":"","offset":"0","total_size":0,"eof":true})",
                 R"(invalid type: string "0", expected u64)"},
        ReadCase{"chunk_total_beyond_u64",
                 R"({"type":"fs_chunk","request_id":"r","node_id":"n","data":"","offset":0,)"
                 R"("total_size":18446744073709551616,"eof":true})",
                 "invalid type: floating point `18446744073709551616.0`, expected u64"},
        ReadCase{"chunk_largest_offset",
                 R"({"type":"fs_chunk","request_id":"r","node_id":"n","data":"","offset":18446744073709551615,)"
                 R"("total_size":18446744073709551615,"eof":false})",
                 ""},
        ReadCase{"chunk_eof_as_number",
                 R"({"type":"fs_chunk","request_id":"r","node_id":"n","data":"","offset":0,"total_size":0,"eof":1})",
                 "invalid type: integer `1`, expected a boolean"},
        ReadCase{"project_chunk_without_eof",
                 R"({"type":"project_file_chunk","request_id":"r","data":"","offset":0,"total_size":0})",
                 "missing field `eof`"},
        ReadCase{"project_chunk_without_offset",
                 R"({"type":"project_file_chunk","request_id":"r","data":"","total_size":0,"eof":true})",
                 "missing field `offset`"},
        ReadCase{"project_chunk_with_node_id",
                 R"({"eof":false,"node_id":"n","total_size":9,"offset":3,"data":"QUJD","request_id":"r","type":"project_file_chunk"})",
                 ""},
        ReadCase{"project_chunk_offset_negative",
                 R"({"type":"project_file_chunk","request_id":"r","data":"","offset":-1,"total_size":0,"eof":true})",
                 "invalid value: integer `-1`, expected u64"},
        ReadCase{"project_chunk_total_fraction",
                 R"({"type":"project_file_chunk","request_id":"r","data":"","offset":0,"total_size":1.5,"eof":true})",
                 "invalid type: floating point `1.5`, expected u64"},
        ReadCase{"project_content_null",
                 R"({"type":"project_file_content","project_id":"$P","path":"a","content":null,"sha256":"s"})",
                 "invalid type: null, expected a string"},
        ReadCase{"project_error_path_twice",
                 R"({"type":"project_file_error","project_id":"$P","path":"a","path":"b","message":"m"})",
                 "duplicate field `path`"},
        ReadCase{"project_list_bad_project_id", R"({"type":"project_file_list","project_id":"0a","path":"a","entries":[]})",
                 "UUID parsing failed: invalid length: found 2"},
        // Array form: the tag, then the fields by position.
        ReadCase{"saved_array_of_three", R"(["fs_saved","n","/a","s"])", ""},
        ReadCase{"saved_array_of_two", R"(["fs_saved","n","/a"])",
                 "invalid length 2, expected struct variant ServerMessage::FsSaved with 3 elements"},
        ReadCase{"saved_array_of_four", R"(["fs_saved","n","/a","s","x"])",
                 "invalid length 4, expected 3 elements in sequence"},
        ReadCase{"list_array_stopping_after_entries", R"(["fs_list_result","n","/",null,[]])", ""},
        ReadCase{"list_array_skipping_parent", R"(["fs_list_result","n","/",[]])",
                 "invalid type: sequence, expected a string"},
        ReadCase{"list_array_of_two", R"(["fs_list_result","n","/"])",
                 "invalid length 2, expected struct variant ServerMessage::FsListResult with 5 elements"},
        ReadCase{"list_array_with_entry_arrays", R"(["fs_list_result","n","/",null,[["a","/a","file",1]],true])", ""},
        ReadCase{"tree_array_stopping_after_files", R"(["fs_tree_result","n","/",[["a",1]]])", ""},
        ReadCase{"chunk_array_of_six", R"(["fs_chunk","r","n","QQ==",0,1,true])", ""},
        ReadCase{"chunk_array_without_eof", R"(["fs_chunk","r","n","QQ==",0,1])",
                 "invalid length 5, expected struct variant ServerMessage::FsChunk with 6 elements"},
        ReadCase{"chunk_error_array_of_two", R"(["project_file_chunk_error","r1","denied"])", ""},
        ReadCase{"chunk_error_array_of_one", R"(["project_file_chunk_error","r1"])",
                 "invalid length 1, expected struct variant ServerMessage::ProjectFileChunkError with 2 elements"},
        ReadCase{"chunk_error_array_of_three", R"(["project_file_chunk_error","r1","denied","x"])",
                 "invalid length 3, expected 2 elements in sequence"},
        ReadCase{"project_chunk_array_of_four", R"(["project_file_chunk","r","",0,0])",
                 "invalid length 4, expected struct variant ServerMessage::ProjectFileChunk with 5 elements"}}),
    read_name);

TEST(FileMessageReading, ListingWithoutParentOrTruncatedTakesNoneAndFalse) {
  const auto list = decoded_as<server::FsListResult>(R"({"type":"fs_list_result","node_id":"","path":"/","entries":[]})");
  EXPECT_EQ(list, (server::FsListResult{"", "/", std::nullopt, {}, false}));
  EXPECT_EQ(decoded_as<server::FsListResult>(
                R"({"type":"fs_list_result","node_id":"","path":"/","parent":null,"entries":[],"truncated":false})"),
            list);
  EXPECT_FALSE(decoded_as<server::FsTreeResult>(R"({"type":"fs_tree_result","node_id":"n","path":"/","files":[]})")
                   .truncated);
}

TEST(FileMessageReading, ChunkKeepsItsOffsetAndBytes) {
  const auto chunk = decoded_as<server::ProjectFileChunk>(
      R"({"eof":false,"node_id":"n","total_size":9,"offset":3,"data":"QUJD","request_id":"r","type":"project_file_chunk"})");
  EXPECT_EQ(chunk, (server::ProjectFileChunk{"r", bytes("ABC"), 3, 9, false}));
}

// ---- Base64 byte fields ----------------------------------------------------------------

struct Base64Fault {
  const char* name;
  std::string data;   // the Base64 text sent
  std::string error;  // "" when it reads
};

// Every message with a byte field, with "$D" where its data goes.
const std::vector<std::string> kByteMessages = {
    R"({"type":"fs_binary_content","node_id":"n","path":"/a","data":"$D","mime":"m","sha256":"s"})",
    R"({"type":"fs_chunk","request_id":"r","node_id":"n","data":"$D","offset":0,"total_size":1,"eof":true})",
    R"({"type":"project_file_binary","project_id":"$P","path":"a","data":"$D","mime":"m","sha256":"s"})",
    R"({"type":"project_file_chunk","request_id":"r","data":"$D","offset":0,"total_size":1,"eof":true})",
};

class Base64Faults : public testing::TestWithParam<Base64Fault> {};
TEST_P(Base64Faults, FailTheWholeMessageWithTheDecoderText) {
  for (std::string text : kByteMessages) {
    text.replace(text.find("$D"), 2, GetParam().data);
    EXPECT_EQ(decode_error(text), GetParam().error) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Data, Base64Faults,
    testing::ValuesIn(std::vector<Base64Fault>{Base64Fault{"canonical", "QUJDRA==", ""}, Base64Fault{"empty", "", ""},
                                               Base64Fault{"line_break", R"(QUJD\nRA==)", "Invalid symbol 10, offset 4."},
                                               Base64Fault{"space", "QUJD RA==", "Invalid symbol 32, offset 4."},
                                               Base64Fault{"url_safe_alphabet", "QUJD-_8=", "Invalid symbol 45, offset 4."},
                                               Base64Fault{"padding_left_out", "QUJDRA", "Invalid padding"},
                                               Base64Fault{"padding_doubled", "QUI==", "Invalid padding"},
                                               Base64Fault{"single_symbol", "QUJDR", "Invalid input length: 5"},
                                               Base64Fault{"stray_bits_in_last_symbol", "QUJDRB==", "Invalid last symbol 66, offset 5."}}),
    [](const testing::TestParamInfo<Base64Fault>& info) { return std::string(info.param.name); });

TEST(Base64Faults, DataThatIsNotTextFails) {
  EXPECT_EQ(decode_error(R"({"type":"fs_chunk","request_id":"r","node_id":"n","data":null,"offset":0,"total_size":0,"eof":true})"),
            "invalid type: null, expected a string");
  EXPECT_EQ(decode_error(R"({"type":"project_file_binary","project_id":"$P","path":"a","data":[65],"mime":"m","sha256":"s"})"),
            "invalid type: sequence, expected a string");
}

// ---- payload form ----------------------------------------------------------------------

TEST(FilePayload, ListingValueSortsKeysOfTheMessageAndItsEntries) {
  const auto list = msg(server::FsListResult{"node-1", "/home/u", std::nullopt, {kDirEntry, kLinkEntry}, false});
  EXPECT_EQ(boost::json::serialize(to_json_value(list)),
            R"({"entries":[{"kind":"dir","modified":1767225600,"name":"src","path":"/home/u/src","size":4096},)"
            R"({"is_symlink_dir":true,"kind":"symlink","name":"lib","path":"/home/u/lib","size":0}],)"
            R"("node_id":"node-1","parent":null,"path":"/home/u","truncated":false,"type":"fs_list_result"})");
}

// The node leaves out an absent parent and a false truncated, and so does the message's value
// form; the event payload always carries both, the parent as null.
TEST(FilePayload, ListingsLeaveOutWhatTheNodeLeavesOutExceptInTheEventPayload) {
  struct Case {
    const char* name;
    ServerMessage message;
    std::string value;
    std::string payload;
  };
  const Case cases[] = {
      {"bare listing", msg(server::FsListResult{"n", "/", std::nullopt, {}, false}),
       R"({"entries":[],"node_id":"n","path":"/","type":"fs_list_result"})",
       R"({"entries":[],"node_id":"n","parent":null,"path":"/","truncated":false})"},
      {"full listing", msg(server::FsListResult{"n", "/a", "/", {}, true}),
       R"({"entries":[],"node_id":"n","parent":"/","path":"/a","truncated":true,"type":"fs_list_result"})",
       R"({"entries":[],"node_id":"n","parent":"/","path":"/a","truncated":true})"},
      {"bare tree", msg(server::FsTreeResult{"n", "/", {{"a", 1}}, false}),
       R"({"files":[{"path":"a","size":1}],"node_id":"n","path":"/","type":"fs_tree_result"})",
       R"({"files":[{"path":"a","size":1}],"node_id":"n","path":"/","truncated":false})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boost::json::serialize(server_message_to_value(c.message)), c.value) << c.name;
    std::string payload;
    write_event_payload(c.message, payload);
    EXPECT_EQ(payload, c.payload) << c.name;
    // Either form reads back into the same message.
    auto back = decode_server_message(boost::json::serialize(server_message_to_value(c.message)));
    ASSERT_TRUE(back.has_value()) << c.name;
    EXPECT_TRUE(*back == c.message) << c.name;
  }
}

}  // namespace
}  // namespace file_messages_test
}  // namespace marnox::protocol
