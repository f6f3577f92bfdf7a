// The node-file and project-file commands through the headless client against the simulated
// node: the exact frame each one sends, the order of its argument checks, the upload limit
// and the upload of a local file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "../route_expectations.hpp"
#include "files_fixture.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/testsupport/ids.hpp"

namespace marnox::files_test {
namespace {

// Puts the project ("$P") and the node ("$N") in a case's frame.
std::string fill(std::string s) { return marnox::testsupport::substitute(std::move(s), {{"$P", kProjectText}, {"$N", kNodeText}}); }

const std::string kUpperProject = marnox::testsupport::kProjectIdUpper;

TEST(FileCommandsHeadless, EachCommandSendsItsExactFrameAndAnswersNull) {
  Linked l;
  ASSERT_TRUE(l.connected);
  // What the node received, byte for byte.
  const std::vector<marnox::testsupport::RequestCase> cases = {
      {"fs_list", {}, R"({"type":"fs_list","path":null,"node_id":null})"},
      {"fs_list", {{"path", "/srv"}, {"nodeId", kNodeText}}, R"({"type":"fs_list","path":"/srv","node_id":"$N"})"},
      {"fs_list", {{"path", "/srv"}, {"nodeId", ""}}, R"({"type":"fs_list","path":"/srv","node_id":null})"},
      {"fs_read_text", {{"path", "/a b"}}, R"({"type":"fs_read_text","path":"/a b","node_id":null})"},
      {"fs_read_binary", {{"path", "/x"}, {"nodeId", "6F1C2D3E4A5B4C6D8E7F0123456789AB"}},
       R"({"type":"fs_read_binary","path":"/x","node_id":"$N"})"},
      {"fs_write_text", {{"path", "/t"}, {"content", "hi"}},
       R"({"type":"fs_write_text","path":"/t","content":"hi","node_id":null})"},
      {"fs_write_text", {{"path", "/t"}, {"content", ""}, {"baseSha256", ""}},
       R"({"type":"fs_write_text","path":"/t","content":"","base_sha256":"","node_id":null})"},
      {"fs_write_text", {{"path", "/t"}, {"content", "c"}, {"baseSha256", nullptr}},
       R"({"type":"fs_write_text","path":"/t","content":"c","node_id":null})"},
      {"fs_create_file", {{"path", "/n"}, {"requestId", ""}},
       R"({"type":"fs_create_file","path":"/n","request_id":"","node_id":null})"},
      {"fs_create_dir", {{"path", "/d"}, {"requestId", "r1"}},
       R"({"type":"fs_create_dir","path":"/d","request_id":"r1","node_id":null})"},
      {"fs_move", {{"from", "/a"}, {"to", "/b"}, {"requestId", "r2"}},
       R"({"type":"fs_move","from":"/a","to":"/b","request_id":"r2","node_id":null})"},
      {"fs_copy", {{"from", "/a"}, {"to", "/c"}, {"requestId", "r3"}, {"nodeId", kNodeText}},
       R"({"type":"fs_copy","from":"/a","to":"/c","request_id":"r3","node_id":"$N"})"},
      {"fs_delete", {{"path", "/c"}, {"requestId", "r4"}},
       R"({"type":"fs_delete","path":"/c","request_id":"r4","node_id":null})"},
      {"fs_upload", {{"path", "/u"}, {"dataBase64", ""}, {"requestId", "r5"}},
       R"({"type":"fs_upload","path":"/u","data":"","request_id":"r5","node_id":null})"},
      {"fs_upload", {{"path", "/u"}, {"dataBase64", "aGk="}, {"requestId", "r6"}},
       R"({"type":"fs_upload","path":"/u","data":"aGk=","request_id":"r6","node_id":null})"},
      {"list_project_files", {{"projectId", kUpperProject}},
       R"({"type":"list_project_files","project_id":"$P","path":null})"},
      {"list_project_files", {{"projectId", "{00000000-0000-4000-8000-00000000000a}"}, {"path", "src"}},
       R"({"type":"list_project_files","project_id":"$P","path":"src"})"},
      {"watch_project_files", {{"projectId", "0000000000004000800000000000000a"}},
       R"({"type":"watch_project_files","project_id":"$P"})"},
      {"unwatch_project_files", {{"projectId", kProjectText}}, R"({"type":"unwatch_project_files","project_id":"$P"})"},
      {"read_project_file", {{"projectId", kProjectText}, {"path", "README.md"}},
       R"({"type":"read_project_file","project_id":"$P","path":"README.md"})"},
      {"read_project_file_binary", {{"projectId", kProjectText}, {"path", "logo.png"}},
       R"({"type":"read_project_file_binary","project_id":"$P","path":"logo.png"})"},
      {"write_project_file", {{"projectId", kProjectText}, {"path", "a"}, {"content", "x"}},
       R"({"type":"write_project_file","project_id":"$P","path":"a","content":"x"})"},
      {"write_project_file", {{"projectId", kProjectText}, {"path", "a"}, {"content", "x"}, {"baseSha256", "ab"}},
       R"({"type":"write_project_file","project_id":"$P","path":"a","content":"x","base_sha256":"ab"})"},
      {"create_project_file", {{"projectId", kProjectText}, {"path", "n"}, {"requestId", "q1"}},
       R"({"type":"create_project_file","project_id":"$P","path":"n","request_id":"q1"})"},
      {"create_project_directory", {{"projectId", kProjectText}, {"path", "d"}, {"requestId", "q2"}},
       R"({"type":"create_project_directory","project_id":"$P","path":"d","request_id":"q2"})"},
      {"move_project_entry", {{"projectId", kProjectText}, {"from", "a"}, {"to", "b"}, {"requestId", "q3"}},
       R"({"type":"move_project_entry","project_id":"$P","from":"a","to":"b","request_id":"q3"})"},
      {"copy_project_entry", {{"projectId", kProjectText}, {"from", "b"}, {"to", "c"}, {"requestId", "q4"}},
       R"({"type":"copy_project_entry","project_id":"$P","from":"b","to":"c","request_id":"q4"})"},
      {"delete_project_entry", {{"projectId", kProjectText}, {"path", "c"}, {"requestId", ""}},
       R"({"type":"delete_project_entry","project_id":"$P","path":"c","request_id":""})"},
      {"upload_project_file", {{"projectId", kProjectText}, {"path", "u"}, {"dataBase64", "AAEC/w=="}, {"requestId", "q5"}},
       R"({"type":"upload_project_file","project_id":"$P","path":"u","data":"AAEC/w==","request_id":"q5"})"},
      {"list_projects", {}, R"({"type":"list_projects"})"},
  };
  l.expect_requests(cases, fill, marnox::testsupport::Among::ItsType);
  // A project id with a space in it, or a digit too many, is refused.
  const std::vector<marnox::testsupport::RefusalCase> refused = {
      {"watch_project_files", {{"projectId", "000000000000400080000000000000 0a"}}, "invalid character: found ` ` at 30"},
      {"watch_project_files", {{"projectId", "00000000000040008000000000000000a"}}, "invalid length: found 33"},
  };
  l.expect_refusals(refused);
}

struct FaultCase {
  const char* name;
  const char* cmd;
  json::object args;
  std::string error;
};

// Checks run in their order and nothing is sent for a refused call; without a link the
// local checks still come first.
TEST(FileCommandsHeadless, RefusalsNameTheFirstFaultAndSendNothing) {
  Linked l;
  ASSERT_TRUE(l.connected);
  Linked offline(std::chrono::milliseconds(400), std::chrono::milliseconds(400), false);
  const FaultCase linked[] = {
      {"malformed node", "fs_list", {{"nodeId", "nope"}}, "invalid node_id: invalid character: found `n` at 0"},
      {"node of a text read", "fs_read_text", {{"path", "/a"}, {"nodeId", " "}}, "invalid node_id: invalid character: found ` ` at 0"},
      {"node of a binary read", "fs_read_binary", {{"path", "/a"}, {"nodeId", "x"}}, "invalid node_id: invalid character: found `x` at 0"},
      {"argument before node", "fs_write_text", {{"path", "/a"}, {"nodeId", "x"}},
       "invalid args `content` for command `fs_write_text`: command fs_write_text missing required key content"},
      {"node written", "fs_write_text", {{"path", "/a"}, {"content", ""}, {"nodeId", "x"}},
       "invalid node_id: invalid character: found `x` at 0"},
      {"node of a new file", "fs_create_file", {{"path", "/a"}, {"requestId", "r"}, {"nodeId", "x"}},
       "invalid node_id: invalid character: found `x` at 0"},
      {"node of a new folder", "fs_create_dir", {{"path", "/a"}, {"requestId", "r"}, {"nodeId", "x"}},
       "invalid node_id: invalid character: found `x` at 0"},
      {"node of a move", "fs_move", {{"from", "/a"}, {"to", "/b"}, {"requestId", "r"}, {"nodeId", "x"}},
       "invalid node_id: invalid character: found `x` at 0"},
      {"node of a copy", "fs_copy", {{"from", "/a"}, {"to", "/b"}, {"requestId", "r"}, {"nodeId", "x"}},
       "invalid node_id: invalid character: found `x` at 0"},
      {"node of a deletion", "fs_delete", {{"path", "/a"}, {"requestId", "r"}, {"nodeId", "x"}},
       "invalid node_id: invalid character: found `x` at 0"},
      {"node before base64", "fs_upload", {{"path", "/u"}, {"dataBase64", "a"}, {"requestId", "r"}, {"nodeId", "x"}},
       "invalid node_id: invalid character: found `x` at 0"},
      {"no padding", "fs_upload", {{"path", "/u"}, {"dataBase64", "aGk"}, {"requestId", "r"}},
       "invalid base64 payload: Invalid padding"},
      {"line break", "upload_project_file",
       {{"projectId", kProjectText}, {"path", "u"}, {"dataBase64", "aGk=\n"}, {"requestId", "r"}},
       "invalid base64 payload: Invalid symbol 61, offset 3."},
      {"empty project", "read_project_file", {{"projectId", ""}, {"path", "a"}}, "invalid length: found 0"},
      {"project character", "watch_project_files", {{"projectId", "0000000g-0000-4000-8000-00000000000a"}},
       "invalid character: found `g` at 7"},
      {"project before base64", "upload_project_file",
       {{"projectId", "zz"}, {"path", "u"}, {"dataBase64", "!"}, {"requestId", "r"}}, "invalid character: found `z` at 0"},
      {"missing argument", "fs_read_text", {}, "invalid args `path` for command `fs_read_text`: command fs_read_text missing required key path"},
      {"project of a listing", "list_project_files", {{"projectId", "zz"}, {"path", nullptr}}, "invalid character: found `z` at 0"},
      {"project unwatched", "unwatch_project_files", {{"projectId", ""}}, "invalid length: found 0"},
      {"project of a binary read", "read_project_file_binary", {{"projectId", "zz"}, {"path", "a"}},
       "invalid character: found `z` at 0"},
      {"argument before project", "write_project_file", {{"projectId", "zz"}, {"path", "a"}},
       "invalid args `content` for command `write_project_file`: command write_project_file missing required key content"},
      {"project written", "write_project_file", {{"projectId", "zz"}, {"path", "a"}, {"content", ""}},
       "invalid character: found `z` at 0"},
      {"project of a new file", "create_project_file", {{"projectId", "zz"}, {"path", "a"}, {"requestId", "r"}},
       "invalid character: found `z` at 0"},
      {"project of a new folder", "create_project_directory", {{"projectId", "zz"}, {"path", "a"}, {"requestId", "r"}},
       "invalid character: found `z` at 0"},
      {"project of a move", "move_project_entry", {{"projectId", "zz"}, {"from", "a"}, {"to", "b"}, {"requestId", "r"}},
       "invalid character: found `z` at 0"},
      {"project of a copy", "copy_project_entry", {{"projectId", "zz"}, {"from", "a"}, {"to", "b"}, {"requestId", "r"}},
       "invalid character: found `z` at 0"},
      {"project of a deletion", "delete_project_entry", {{"projectId", "zz"}, {"path", "a"}, {"requestId", "r"}},
       "invalid character: found `z` at 0"},
  };
  // The connect is answered once its two requests of the cluster are queued, not once the
  // node has read them: counted from after they arrived.
  ASSERT_TRUE(l.node.wait_for_type("cluster_status"));
  ASSERT_TRUE(l.node.wait_for_type("get_cluster_config"));
  const auto sent_before = l.node.received().size();
  for (const auto& c : linked) {
    auto r = l.host.call(c.cmd, c.args);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
  EXPECT_EQ(l.node.received().size(), sent_before);

  const FaultCase unlinked[] = {
      {"base64 before the link", "fs_upload", {{"path", "/u"}, {"dataBase64", "aGk"}, {"requestId", "r"}},
       "invalid base64 payload: Invalid padding"},
      {"list", "fs_list", {}, "not connected to daemon"},
      {"write", "fs_write_text", {{"path", "/t"}, {"content", "c"}}, "not connected to daemon"},
      {"action", "fs_delete", {{"path", "/t"}, {"requestId", "r"}}, "not connected to daemon"},
      {"project list", "list_project_files", {{"projectId", kProjectText}}, "not connected to daemon"},
      {"project upload", "upload_project_file",
       {{"projectId", kProjectText}, {"path", "u"}, {"dataBase64", ""}, {"requestId", "r"}}, "not connected to daemon"},
      {"projects", "list_projects", {}, "not connected to daemon"},
      {"create", "create_project", {{"name", "n"}, {"workingDir", "/w"}}, "not connected to daemon"},
      {"delete", "delete_project", {{"projectId", kProjectText}}, "not connected to daemon"},
  };
  for (const auto& c : unlinked) {
    // A change that waited for a confirmation would end with the time-out text instead.
    auto r = offline.host.call(c.cmd, c.args);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

std::string base64_of_size(std::size_t n) {
  std::vector<std::uint8_t> bytes(n, 0x5a);
  return protocol::base64_field::encode(bytes);
}

// Exactly 25 MiB passes whole in one frame (about 33.4 MiB of it); one byte more is
// refused before anything is sent.
TEST(FileCommandsHeadless, UploadLimitIsTwentyFiveMebibytes) {
  Linked l;
  ASSERT_TRUE(l.connected);
  constexpr std::size_t kLimit = 26214400;
  const std::string at_limit = base64_of_size(kLimit);
  const std::string over = base64_of_size(kLimit + 1);
  struct Case {
    const char* cmd;
    json::object base;
    const char* type;
  };
  const Case cases[] = {
      {"fs_upload", {{"path", "/big"}, {"requestId", "r"}}, "fs_upload"},
      {"upload_project_file", {{"projectId", kProjectText}, {"path", "big"}, {"requestId", "r"}}, "upload_project_file"},
  };
  for (const auto& c : cases) {
    json::object ok = c.base;
    ok["dataBase64"] = at_limit;
    auto r = l.host.call(c.cmd, ok, "main", std::chrono::seconds(60));
    ASSERT_TRUE(r.ok) << c.cmd << ": " << r.error;
    const std::string frame = l.frame(c.type);
    EXPECT_NE(frame.find(at_limit), std::string::npos) << c.cmd;
    json::object big = c.base;
    big["dataBase64"] = over;
    const auto count = l.count(c.type);
    auto refused = l.host.call(c.cmd, big, "main", std::chrono::seconds(60));
    EXPECT_EQ(refused.error, "file too large (26214401 bytes; max 26214400)") << c.cmd;
    EXPECT_EQ(l.count(c.type), count) << c.cmd;
  }
}

TEST(FileCommandsHeadless, HostFileUploadReadsAtMostOneBytePastTheLimit) {
  Linked l;
  ASSERT_TRUE(l.connected);
  namespace fs = std::filesystem;
  const fs::path dir = l.host.home() / "local";
  std::signal(SIGPIPE, SIG_IGN);  // the flooding writer below outlives its reader
  fs::create_directories(dir);
  write_file(dir / "small.txt", "small");
  fs::create_symlink(dir / "small.txt", dir / "link");
  const fs::path at_limit = dir / "at-limit.bin";
  const fs::path over = dir / "over.bin";
  ASSERT_EQ(::truncate((write_file(at_limit, ""), at_limit.c_str()), 26214400), 0);
  ASSERT_EQ(::truncate((write_file(over, ""), over.c_str()), 26214401), 0);
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path long_fifo = dir / "long-pipe";
  ASSERT_EQ(::mkfifo(long_fifo.c_str(), 0600), 0);

  auto upload = [&](const fs::path& p) {
    return l.host.call("upload_host_file", json::object{{"projectId", kProjectText},
                                                        {"path", "dest"},
                                                        {"hostPath", p.string()},
                                                        {"requestId", "h"}},
                       "main", std::chrono::seconds(60));
  };
  std::size_t uploads = 0;
  auto data_of_last = [&] {
    auto v = json::parse(l.frame("upload_project_file", ++uploads));
    return std::string(v.at("data").as_string());
  };

  auto r = upload(dir / "link");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(data_of_last(), "c21hbGw=");
  r = upload(at_limit);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(data_of_last().size(), 34952536u);

  const auto sent = l.count("upload_project_file");
  EXPECT_EQ(upload(over).error, "file too large (26214401 bytes; max 26214400)");
  EXPECT_EQ(upload(dir / "missing").error,
            "cannot read " + (dir / "missing").string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(upload(dir).error, "cannot read " + dir.string() + ": Is a directory (os error 21)");

  // A pipe reports no size: what it gives is read, up to the limit and one byte more.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) {
      (void)!::write(fd, "piped", 5);
      ::close(fd);
    }
  });
  std::thread flood([&] {
    const int fd = ::open(long_fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::vector<char> block(1 << 20, 'p');
    // More than the limit; the reader stops after one byte past it and closes the pipe.
    for (int i = 0; i < 40; ++i)
      if (::write(fd, block.data(), block.size()) < 0) break;
    ::close(fd);
  });
  // Give both writers time to open their end first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  r = upload(fifo);
  writer.join();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(data_of_last(), "cGlwZWQ=");
  EXPECT_EQ(upload(long_fifo).error, "file too large (26214401 bytes; max 26214400)");
  flood.join();
  EXPECT_EQ(l.count("upload_project_file"), sent + 1);
}

}  // namespace
}  // namespace marnox::files_test

// The rows this domain's node messages need in the routing table (tables_test.cpp checks
// them with every domain's).
namespace {
const marnox::tables::SpecialRoutes kFilesSpecialRoutes{
    // Raised under another name, or with another payload.
    {"project_file_binary", marnox::tables::Kind::Binary, "kolm:project-file-binary"},
    {"fs_list_result", marnox::tables::Kind::Rule, "kolm:fs-list"},
    {"fs_text_content", marnox::tables::Kind::Rule, "kolm:fs-text"},
    {"fs_binary_content", marnox::tables::Kind::Binary, "kolm:fs-binary"},
    // State, reply slots, log records.
    {marnox::tables::Kind::Custom,
     {"project_created", "project_updated", "project_file_chunk", "project_file_chunk_error", "fs_chunk", "fs_chunk_error"}},
    {"project_deleted", marnox::tables::Kind::Custom, "kolm:project-deleted"},
    {"fs_tree_result", marnox::tables::Kind::Unrouted},
    // No event, with a debug line.
    {"directory_created", marnox::tables::Kind::Unrouted},
    // No event and no log line.
    {"directory_listing", marnox::tables::Kind::Silent},
};
}  // namespace
