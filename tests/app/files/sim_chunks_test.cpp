// The simulated node's chunk streams, node-wide and inside a project, with each fault on
// demand, read by a client that asks for the next chunk at the bytes received so far.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_project.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "sim_client.hpp"

namespace marnox::testsupport {
namespace sim_chunks_test {
namespace {

namespace server = protocol::server;
using files_test::kProject;

constexpr std::uint64_t k8MiB = 8388608;

struct Stream {
  bool project;  // read_project_file_chunk instead of fs_read_chunk
  std::string path() const { return project ? "data.bin" : "/data/data.bin"; }
  std::string request(const std::string& id, std::uint64_t offset, std::uint64_t len) const {
    const std::string common = R"("request_id":")" + id + R"(","path":")" + path() + R"(","offset":)" +
                               std::to_string(offset) + R"(,"len":)" + std::to_string(len);
    if (project)
      return R"({"type":"read_project_file_chunk",)" + common.substr(0, common.find(",\"path\"")) +
             R"(,"project_id":")" + kProject.to_string() + "\"" + common.substr(common.find(",\"path\"")) + "}";
    return R"({"type":"fs_read_chunk",)" + common + R"(,"node_id":null})";
  }
};

struct Chunk {
  std::string request_id;
  std::string data;
  std::uint64_t offset = 0, total = 0;
  bool eof = false;
};

// The chunk or error text of one answer.
std::optional<Chunk> chunk_of(const protocol::ServerMessage& m, std::string& error) {
  if (const auto* c = protocol::get_if<server::FsChunk>(m))
    return Chunk{c->request_id, std::string(c->data.bytes.begin(), c->data.bytes.end()), c->offset, c->total_size, c->eof};
  if (const auto* c = protocol::get_if<server::ProjectFileChunk>(m))
    return Chunk{c->request_id, std::string(c->data.bytes.begin(), c->data.bytes.end()), c->offset, c->total_size, c->eof};
  if (const auto* e = protocol::get_if<server::FsChunkError>(m)) error = e->message;
  if (const auto* e = protocol::get_if<server::ProjectFileChunkError>(m)) error = e->message;
  return std::nullopt;
}

// Reads a file chunk by chunk and describes each answer: "offset+bytes[ eof][ total=N]",
// "error: text", "undecodable: text", "stale id" (an answer to an earlier request) or
// "silence". Stops at the end flag, an empty chunk or anything but a chunk.
std::vector<std::string> download(SimClient& client, const Stream& s, std::uint64_t len, std::string* bytes = nullptr,
                                  std::uint64_t size = 10,
                                  std::chrono::milliseconds silence = std::chrono::milliseconds(300)) {
  std::vector<std::string> out;
  std::uint64_t received = 0;
  for (int i = 0; i < 8; ++i) {
    const std::string id = "r" + std::to_string(i);
    client.send(s.request(id, received, len));
    const auto text = client.read(silence);
    if (!text) return out.push_back("silence"), out;
    auto m = protocol::decode_server_message(*text);
    if (!m) return out.push_back("undecodable: " + m.error().what()), out;
    std::string error;
    const auto c = chunk_of(*m, error);
    if (!c) return out.push_back("error: " + error), out;
    if (c->request_id != id) return out.push_back("stale " + c->request_id), out;
    std::string d = std::to_string(c->offset) + "+" + std::to_string(c->data.size());
    if (c->eof) d += " eof";
    if (c->total != size) d += " total=" + std::to_string(c->total);
    out.push_back(d);
    if (bytes) bytes->append(c->data);
    received += c->data.size();
    if (c->eof || c->data.empty()) break;
  }
  return out;
}

struct ChunkCase {
  const char* name;
  ChunkPlan plan;
  std::uint64_t len;
  std::vector<std::string> answers;
};

ChunkPlan fault(ChunkFault f, std::size_t at) {
  ChunkPlan p;
  p.fault = f;
  p.fault_at = at;
  return p;
}

class ChunkStreams : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkStreams, NodeAndProjectStreamsMisbehaveAlike) {
  for (bool project : {false, true}) {
    SimNode node;
    node.files().put_file("/data/data.bin", "0123456789");
    node.files().add_project(protocol::Project{kProject});
    node.files().put_project_file(kProject, "data.bin", "0123456789");
    node.files().set_chunk_plan(GetParam().plan);
    SimClient client(node.port());
    EXPECT_EQ(download(client, Stream{project}, GetParam().len), GetParam().answers) << (project ? "project" : "node");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ChunkStreams,
    ::testing::Values(
        ChunkCase{"whole_file_at_once", {}, k8MiB, {"0+10 eof"}},
        ChunkCase{"as_much_as_asked", {}, 4, {"0+4", "4+4", "8+2 eof"}},
        ChunkCase{"short_chunks", [] { ChunkPlan p; p.max_chunk = 3; return p; }(), k8MiB,
                  {"0+3", "3+3", "6+3", "9+1 eof"}},
        ChunkCase{"empty_chunk_before_the_end", fault(ChunkFault::EmptyBeforeEnd, 1), 4, {"0+4", "4+0"}},
        ChunkCase{"missing_eof", fault(ChunkFault::MissingEof, 1), 4, {"0+4", "undecodable: missing field `eof`"}},
        ChunkCase{"wrong_offset", fault(ChunkFault::WrongOffset, 1), 4, {"0+4", "5+4", "8+2 eof"}},
        ChunkCase{"early_end_flag", fault(ChunkFault::EarlyEof, 0), k8MiB, {"0+5 eof"}},
        ChunkCase{"chunk_error", [] { ChunkPlan p = fault(ChunkFault::ChunkError, 2); p.error_message = "disk gone"; return p; }(),
                  4, {"0+4", "4+4", "error: disk gone"}},
        ChunkCase{"silence", fault(ChunkFault::Silence, 1), 4, {"0+4", "silence"}},
        ChunkCase{"answered_twice", fault(ChunkFault::Twice, 0), 4, {"0+4", "stale r0"}},
        ChunkCase{"reported_total", [] { ChunkPlan p; p.total_size = 99; return p; }(), k8MiB,
                  {"0+10 eof total=99"}}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

TEST(ChunkStreams, MissingFilesAndProjectsAreChunkErrors) {
  SimNode node;
  SimClient client(node.port());
  EXPECT_EQ(download(client, Stream{false}, 4), std::vector<std::string>{"error: no such file: /data/data.bin"});
  EXPECT_EQ(download(client, Stream{true}, 4), std::vector<std::string>{"error: project not found"});
}

TEST(ChunkStreams, GeneratedFileInEightMebibyteChunks) {
  SimNode node;
  const std::uint64_t size = 2 * k8MiB + 12345;
  node.files().put_generated_file("/data/data.bin", size);
  SimClient client(node.port());
  std::string bytes;
  EXPECT_EQ(download(client, Stream{false}, k8MiB, &bytes, size, std::chrono::seconds(30)),
            (std::vector<std::string>{"0+8388608", "8388608+8388608", "16777216+12345 eof"}));
  EXPECT_TRUE(bytes == SimFiles::generated_bytes(0, size));
  const auto requests = node.files().chunk_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].type, "fs_read_chunk");
  EXPECT_EQ(requests[2].request_id, "r2");
  EXPECT_EQ(requests[2].path, "/data/data.bin");
  EXPECT_EQ(requests[2].offset, 2 * k8MiB);
  EXPECT_EQ(requests[2].len, k8MiB);
}

TEST(ChunkStreams, LateAnswerComesAfterLaterOnes) {
  SimNode node;
  node.files().put_file("/data/data.bin", "0123456789");
  ChunkPlan plan;
  plan.delay = std::chrono::milliseconds(300);
  node.files().set_chunk_plan(plan);
  SimClient client(node.port());
  const auto start = std::chrono::steady_clock::now();
  client.send(Stream{false}.request("late", 0, 4));
  client.send(R"({"type":"fs_list","path":"/data","node_id":null})");
  const auto first = client.read();
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->find("\"fs_list_result\""), std::string::npos) << *first;
  const auto second = client.read();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->find(R"("request_id":"late")"), std::string::npos) << *second;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(ChunkStreams, ArrayFormChunksDecode) {
  SimNode node;
  node.files().put_file("/data/data.bin", "0123456789");
  node.files().set_array_form(true);
  SimClient client(node.port());
  client.send(Stream{false}.request("a", 2, 3));
  EXPECT_EQ(client.read(), R"(["fs_chunk","a","node-1","MjM0",2,10,false])");
}

}  // namespace
}  // namespace sim_chunks_test
}  // namespace marnox::testsupport
