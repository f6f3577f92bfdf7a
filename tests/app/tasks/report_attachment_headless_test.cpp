// Report attachments through marnox-headless against the simulated node: chunk by chunk to
// the user interface, whole into a file through a temporary file, and every way a node can
// fail a download (short, empty and misplaced chunks, chunk errors, silence, late chunks).
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

#include "marnox/testsupport/linked_host.hpp"
#include "marnox/testsupport/sim_node.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/codec_types.hpp"

using marnox::testsupport::HeadlessHost;
using marnox::testsupport::LinkedHost;
using marnox::testsupport::SimChunkFault;
namespace json = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace report_attachment_headless_test {
namespace {

constexpr const char* kR = marnox::testsupport::node_ids::kA;
constexpr const char* kA = marnox::testsupport::node_ids::kB;
constexpr std::uint64_t kMiB = 1024 * 1024;

std::string bytes_of(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

HeadlessHost::Options short_wait() {
  HeadlessHost::Options o;
  o.env["MARNOX_HEADLESS_CHUNK_WAIT_MS"] = "400";
  return o;
}

struct Attached : LinkedHost {
  explicit Attached(std::size_t size, HeadlessHost::Options o = {}) : LinkedHost(std::move(o)), data(bytes_of(size)) {
    node.tasks().add_attachment(marnox::protocol::Uuid::parse(kR).value(), marnox::protocol::Uuid::parse(kA).value(), data);
    connect();
  }
  marnox::testsupport::HostAnswer to_path(const fs::path& dest) {
    return host.call("download_report_attachment_to_path",
                     {{"reportId", kR}, {"attachmentId", kA}, {"destPath", dest.string()}}, "main", 30s);
  }
  std::vector<std::uint64_t> offsets() {
    std::vector<std::uint64_t> out;
    for (auto& [id, off] : node.tasks().chunk_requests()) out.push_back(off);
    return out;
  }
  // Only the destination is left in its folder: no temporary file survives.
  static std::vector<std::string> folder(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string data;
};

TEST(ReportAttachmentHeadless, WholeAttachmentsOfEverySize) {
  struct Case {
    std::size_t size;
    std::vector<std::uint64_t> offsets;
  };
  const std::vector<Case> cases = {
      {0, {0}},
      {kMiB, {0}},  // one full chunk reaches the total and ends it
      {2500000, {0, kMiB, 2 * kMiB}},
  };
  for (const auto& c : cases) {
    Attached l(c.size);
    const fs::path dir = l.host.home() / "out";
    fs::create_directories(dir);
    const fs::path dest = dir / "a.bin";
    auto r = l.to_path(dest);
    ASSERT_TRUE(r.ok) << c.size << ": " << r.error;
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(read_file(dest), l.data) << c.size;
    EXPECT_EQ(l.offsets(), c.offsets) << c.size;
    EXPECT_EQ(Attached::folder(dir), std::vector<std::string>{"a.bin"});
    for (auto& t : l.frames_of_type("read_report_attachment_chunk"))
      EXPECT_NE(t.find(R"("len":1048576,"node_id":null})"), std::string::npos) << t;
  }
}

// A node that serves half of what is asked is asked on from the running count.
TEST(ReportAttachmentHeadless, ShortChunksAreFollowedFromTheBytesReceived) {
  Attached l(3 * kMiB / 2);
  l.node.tasks().set_chunk_fault({SimChunkFault::Kind::Short});
  const fs::path dest = l.host.home() / "a.bin";
  ASSERT_TRUE(l.to_path(dest).ok);
  EXPECT_EQ(read_file(dest), l.data);
  auto offsets = l.offsets();
  ASSERT_GE(offsets.size(), 4u);
  offsets.resize(4);
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, kMiB / 2, kMiB, 5 * kMiB / 4}));
}

// Every failure leaves what was at the destination before, and no temporary file; a silent
// node fails the download once the (shortened) chunk wait is over, not after 60 s. Only the
// silent case shortens the wait: a 1 MiB chunk through the sanitized node and host on a busy
// machine can take longer than the shortened wait, which would fail the other cases by time.
TEST(ReportAttachmentHeadless, FailuresKeepAnExistingDestination) {
  struct Case {
    SimChunkFault fault;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{SimChunkFault::Kind::EmptyBeforeEnd, "", 1}, "download stalled: empty chunk before end of file"},
      {{SimChunkFault::Kind::Error, "attachment was deleted", 1}, "attachment was deleted"},
      {{SimChunkFault::Kind::WrongOffset, "", 1},
       "chunk at offset " + std::to_string(2 * kMiB) + " where " + std::to_string(kMiB) + " was expected"},
      {{SimChunkFault::Kind::Silence, "", 1}, "timed out waiting for attachment"},
      // The last chunk runs past the node's own total: the file would be longer than the attachment.
      {{SimChunkFault::Kind::ShortTotal}, "download ended at 2500000 of 2499999 bytes"},
  };
  for (const auto& c : cases) {
    Attached l(2500000, c.fault.kind == SimChunkFault::Kind::Silence ? short_wait() : HeadlessHost::Options{});
    l.node.tasks().set_chunk_fault(c.fault);
    const fs::path dir = l.host.home() / "out";
    fs::create_directories(dir);
    const fs::path dest = dir / "a.bin";
    {
      std::ofstream(dest, std::ios::binary) << "before";
    }
    auto r = l.to_path(dest);
    ASSERT_FALSE(r.ok) << c.error;
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(read_file(dest), "before") << c.error;
    EXPECT_EQ(Attached::folder(dir), std::vector<std::string>{"a.bin"}) << c.error;
  }
}

// A chunk that comes after its wait ended is dropped; the link and later downloads go on.
TEST(ReportAttachmentHeadless, LateChunkIsDropped) {
  Attached l(10, short_wait());
  l.node.tasks().set_chunk_fault({SimChunkFault::Kind::Silence});
  auto r = l.host.call("read_report_attachment_chunk", {{"reportId", kR}, {"attachmentId", kA}, {"offset", 0}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "timed out waiting for attachment");
  const auto late = l.node.tasks().chunk_requests().at(0).first;
  l.node.push_text(R"({"type":"report_attachment_chunk","request_id":")" + late +
                   R"(","offset":0,"total":10,"mime":"m","data":"AAAA"})");
  l.sync();
  l.node.tasks().set_chunk_fault({});
  auto again = l.host.call("read_report_attachment_chunk", {{"reportId", kR}, {"attachmentId", kA}, {"offset", 4}});
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.value, (json::object{{"data_base64", marnox::protocol::base64_field::encode(std::span(
                                                           reinterpret_cast<const std::uint8_t*>(l.data.data()) + 4, 6))},
                                       {"total", 10}}));
}

TEST(ReportAttachmentHeadless, OneChunkToTheUserInterface) {
  Attached l(0);
  auto r = l.host.call("read_report_attachment_chunk", {{"reportId", kR}, {"attachmentId", kA}, {"offset", 0}, {"nodeId", "n"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (json::object{{"data_base64", ""}, {"total", 0}}));
  EXPECT_NE(l.frames_of_type("read_report_attachment_chunk").at(0).find(R"("offset":0,"len":1048576,"node_id":"n"})"), std::string::npos);
}

TEST(ReportAttachmentHeadless, IntoTheDownloadDirectory) {
  struct Case {
    const char* filename;
    const char* saved;
  };
  const std::vector<Case> cases = {{"x/y/report.txt", "report.txt"}, {"..", "download"}, {"", "download"}};
  Attached l(5);
  const fs::path downloads = l.host.home() / "Downloads" / "new";
  fs::create_directories(l.host.config_home());
  std::ofstream(l.host.config_home() / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/new\"\n";
  for (const auto& c : cases) {
    auto r = l.host.call("download_report_attachment_to_downloads",
                         {{"reportId", kR}, {"attachmentId", kA}, {"filename", c.filename}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, json::value((downloads / c.saved).string()));
    EXPECT_EQ(read_file(downloads / c.saved), l.data);
  }
}

TEST(ReportAttachmentHeadless, FailuresBeforeAnyChunk) {
  LinkedHost l;
  const std::string fault = marnox::protocol::Uuid::parse("bad").error();
  // Without a link the chunk read names the link first, the saving commands the id.
  auto chunk = l.host.call("read_report_attachment_chunk", {{"reportId", "bad"}, {"attachmentId", kA}, {"offset", 0}});
  EXPECT_EQ(chunk.error, "not connected to daemon");
  auto saved = l.host.call("download_report_attachment_to_path", {{"reportId", kR}, {"attachmentId", "bad"}, {"destPath", "/tmp/x"}});
  EXPECT_EQ(saved.error, fault);
  auto unlinked = l.host.call("download_report_attachment_to_path", {{"reportId", kR}, {"attachmentId", kA}, {"destPath", "/tmp/x"}});
  EXPECT_EQ(unlinked.error, "not connected to daemon");
  auto missing = l.host.call("read_report_attachment_chunk", {{"reportId", kR}, {"attachmentId", kA}});
  EXPECT_EQ(missing.error,
            "invalid args `offset` for command `read_report_attachment_chunk`: command read_report_attachment_chunk missing "
            "required key offset");
  l.connect();
  const fs::path nowhere = l.host.home() / "no" / "such" / "a.bin";
  auto r = l.host.call("download_report_attachment_to_path", {{"reportId", kR}, {"attachmentId", kA}, {"destPath", nowhere.string()}});
  ASSERT_FALSE(r.ok);
  EXPECT_TRUE(r.error.starts_with("failed to create " + nowhere.string() + ": ")) << r.error;
  EXPECT_FALSE(fs::exists(l.host.home() / "no"));
  // A download folder that cannot be made, in the words the node-file downloads use.
  std::ofstream(l.host.home() / "plain") << "a file, not a folder";
  fs::create_directories(l.host.config_home());
  std::ofstream(l.host.config_home() / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/plain/Downloads\"\n";
  auto unmade = l.host.call("download_report_attachment_to_downloads",
                            {{"reportId", kR}, {"attachmentId", kA}, {"filename", "a.bin"}});
  EXPECT_EQ(unmade.error, "failed to create downloads dir: Not a directory (os error 20)");
  EXPECT_TRUE(l.frames_of_type("read_report_attachment_chunk").empty());
}

}  // namespace
}  // namespace report_attachment_headless_test
