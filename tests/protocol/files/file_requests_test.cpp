// The exact text of the client's file requests, node-wide and inside projects, with every
// field set and every omission.
#include <gtest/gtest.h>

#include <string>

#include "request_rows.hpp"

namespace marnox::protocol {
namespace file_requests_test {
namespace {

using namespace rows;
namespace c = client;

class FileRequests : public testing::TestWithParam<Request> {};
TEST_P(FileRequests, WriteExactText) { EXPECT_EQ(GetParam().written, fill(GetParam().wire)); }

INSTANTIATE_TEST_SUITE_P(
    ProjectFiles, FileRequests,
    testing::ValuesIn(std::vector<Request>{
        Request{"create_directory", request_text(c::CreateDirectory{"/tmp/x"}),
                R"({"type":"create_directory","path":"/tmp/x"})"},
        Request{"list_project_files", request_text(c::ListProjectFiles{kProject, "src"}),
                R"({"type":"list_project_files","project_id":"$P","path":"src"})"},
        Request{"list_project_files_root", request_text(c::ListProjectFiles{kProject, std::nullopt}),
                R"({"type":"list_project_files","project_id":"$P","path":null})"},
        Request{"read_project_file", request_text(c::ReadProjectFile{kProject, "a.txt"}),
                R"({"type":"read_project_file","project_id":"$P","path":"a.txt"})"},
        Request{"read_project_file_binary", request_text(c::ReadProjectFileBinary{kProject, "a.png"}),
                R"({"type":"read_project_file_binary","project_id":"$P","path":"a.png"})"},
        Request{"read_project_file_chunk", request_text(c::ReadProjectFileChunk{kRequestText, kProject, "big.iso", 16777216, 8388608}),
                R"({"type":"read_project_file_chunk","request_id":"$R","project_id":"$P","path":"big.iso",)"
                R"("offset":16777216,"len":8388608})"},
        Request{"write_project_file_based", request_text(c::WriteProjectFile{kProject, "a", "x\n", "ab"}),
                R"({"type":"write_project_file","project_id":"$P","path":"a","content":"x\n","base_sha256":"ab"})"},
        Request{"write_project_file_empty_base", request_text(c::WriteProjectFile{kProject, "a", "", ""}),
                R"({"type":"write_project_file","project_id":"$P","path":"a","content":"","base_sha256":""})"},
        Request{"write_project_file_unbased", request_text(c::WriteProjectFile{kProject, "a", "x", std::nullopt}),
                R"({"type":"write_project_file","project_id":"$P","path":"a","content":"x"})"},
        Request{"create_project_file", request_text(c::CreateProjectFile{kProject, "n.txt", "r1"}),
                R"({"type":"create_project_file","project_id":"$P","path":"n.txt","request_id":"r1"})"},
        Request{"create_project_directory", request_text(c::CreateProjectDirectory{kProject, "d", ""}),
                R"({"type":"create_project_directory","project_id":"$P","path":"d","request_id":""})"},
        Request{"move_project_entry", request_text(c::MoveProjectEntry{kProject, "a", "b", "r2"}),
                R"({"type":"move_project_entry","project_id":"$P","from":"a","to":"b","request_id":"r2"})"},
        Request{"copy_project_entry", request_text(c::CopyProjectEntry{kProject, "a", "b/a", "r3"}),
                R"({"type":"copy_project_entry","project_id":"$P","from":"a","to":"b/a","request_id":"r3"})"},
        Request{"delete_project_entry", request_text(c::DeleteProjectEntry{kProject, "b", "r4"}),
                R"({"type":"delete_project_entry","project_id":"$P","path":"b","request_id":"r4"})"},
        Request{"upload_project_file", request_text(c::UploadProjectFile{kProject, "up.bin", Base64Bytes{{0xff, 0x00, 0x01}}, "r5"}),
                R"({"type":"upload_project_file","project_id":"$P","path":"up.bin","data":"/wAB","request_id":"r5"})"},
        Request{"upload_project_file_empty", request_text(c::UploadProjectFile{kProject, "e", bytes(""), "r6"}),
                R"({"type":"upload_project_file","project_id":"$P","path":"e","data":"","request_id":"r6"})"},
        Request{"watch_project_files", request_text(c::WatchProjectFiles{kProject}),
                R"({"type":"watch_project_files","project_id":"$P"})"},
        Request{"unwatch_project_files", request_text(c::UnwatchProjectFiles{kProject}),
                R"({"type":"unwatch_project_files","project_id":"$P"})"}}),
    request_name);

INSTANTIATE_TEST_SUITE_P(
    NodeFiles, FileRequests,
    testing::ValuesIn(std::vector<Request>{
        Request{"fs_list", request_text(c::FsList{"/home", kNode}),
                R"({"type":"fs_list","path":"/home","node_id":"$N"})"},
        Request{"fs_list_default", request_text(c::FsList{}), R"({"type":"fs_list","path":null,"node_id":null})"},
        Request{"fs_tree", request_text(c::FsTree{"/src", kNode}), R"({"type":"fs_tree","path":"/src","node_id":"$N"})"},
        Request{"fs_read_text", request_text(c::FsReadText{"/etc/motd", std::nullopt}),
                R"({"type":"fs_read_text","path":"/etc/motd","node_id":null})"},
        Request{"fs_read_binary", request_text(c::FsReadBinary{"/bin/x", kNode}),
                R"({"type":"fs_read_binary","path":"/bin/x","node_id":"$N"})"},
        Request{"fs_read_chunk", request_text(c::FsReadChunk{kRequestText, "/big", 0, 8388608, kNode}),
                R"({"type":"fs_read_chunk","request_id":"$R","path":"/big","offset":0,"len":8388608,"node_id":"$N"})"},
        Request{"fs_read_chunk_local", request_text(c::FsReadChunk{"r", "/big", 18446744073709551615ull, 4294967295u, std::nullopt}),
                R"({"type":"fs_read_chunk","request_id":"r","path":"/big","offset":18446744073709551615,)"
                R"("len":4294967295,"node_id":null})"},
        Request{"fs_write_text_based", request_text(c::FsWriteText{"/a", "t", "ab", kNode}),
                R"({"type":"fs_write_text","path":"/a","content":"t","base_sha256":"ab","node_id":"$N"})"},
        Request{"fs_write_text_unbased", request_text(c::FsWriteText{"/a", "t", std::nullopt, std::nullopt}),
                R"({"type":"fs_write_text","path":"/a","content":"t","node_id":null})"},
        Request{"fs_create_file", request_text(c::FsCreateFile{"/a", "r1", kNode}),
                R"({"type":"fs_create_file","path":"/a","request_id":"r1","node_id":"$N"})"},
        Request{"fs_create_dir", request_text(c::FsCreateDir{"/d", "r2", std::nullopt}),
                R"({"type":"fs_create_dir","path":"/d","request_id":"r2","node_id":null})"},
        Request{"fs_move", request_text(c::FsMove{"/a", "/b", "r3", kNode}),
                R"({"type":"fs_move","from":"/a","to":"/b","request_id":"r3","node_id":"$N"})"},
        Request{"fs_copy", request_text(c::FsCopy{"/a", "/c", "r4", std::nullopt}),
                R"({"type":"fs_copy","from":"/a","to":"/c","request_id":"r4","node_id":null})"},
        Request{"fs_delete", request_text(c::FsDelete{"/c", "r5", kNode}),
                R"({"type":"fs_delete","path":"/c","request_id":"r5","node_id":"$N"})"},
        Request{"fs_upload", request_text(c::FsUpload{"/u", bytes("hi!"), "r6", kNode}),
                R"({"type":"fs_upload","path":"/u","data":"aGkh","request_id":"r6","node_id":"$N"})"}}),
    request_name);

}  // namespace
}  // namespace file_requests_test
}  // namespace marnox::protocol
