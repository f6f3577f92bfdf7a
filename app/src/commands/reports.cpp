// Report attachments, fetched from the node one 1 MiB chunk at a time: one chunk handed to
// the user interface as Base64, or the whole attachment saved to a file. The chunks travel
// through the chunk engine and the temporary file of the node-file downloads.
#include "marnox/protocol/codec_impl.hpp"

#include <cstdio>

#include "marnox/app/async.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/downloads.hpp"
#include "marnox/app/link.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/tasks.hpp"

namespace marnox::app::reports {

// What read_report_attachment_chunk answers.
struct AttachmentChunk {
  std::string data_base64;
  std::uint64_t total = 0;
};
MARNOX_RECORD(AttachmentChunk, "ReportAttachmentChunk",
              field<&AttachmentChunk::data_base64>(),
              field<&AttachmentChunk::total>());

namespace {

namespace client = protocol::client;
namespace fs = std::filesystem;
using protocol::Uuid;

constexpr std::uint32_t kChunkLen = 1024 * 1024;
constexpr std::string_view kTimedOut = "timed out waiting for attachment";

// What the blocking step of opening hands back (default-constructible): the file, or the
// error text.
struct Opened {
  std::shared_ptr<downloads::PendingFile> file;
  std::string error;
};

// The chunk requests of one attachment, for a fresh request id and an offset.
downloads::ChunkRequestText chunk_text(std::optional<std::string> node_id, Uuid report, Uuid attachment) {
  return [node_id = std::move(node_id), report, attachment](const std::string& request_id, std::uint64_t offset) {
    return protocol::to_json(protocol::ClientMessage{
        client::ReadReportAttachmentChunk{request_id, report, attachment, offset, kChunkLen, node_id}});
  };
}

struct ChunkArgs {
  std::string report_id;
  std::string attachment_id;
  std::uint64_t offset = 0;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(ChunkArgs, "ChunkArgs", camel_case_keys,
              field<&ChunkArgs::report_id>(),
              field<&ChunkArgs::attachment_id>(),
              field<&ChunkArgs::offset>(),
              field<&ChunkArgs::node_id>());

// Not a forwarding row: it waits for the chunk and checks its offset. The link comes first
// here: without one, even a malformed id reports the missing link.
Task<Expected<AttachmentChunk>> read_report_attachment_chunk(CallContext& ctx, const ChunkArgs& a) {
  auto link = ws::Link::current(*ctx.state);
  if (!link) co_return unexpected(link.error());
  auto report = Uuid::parse(a.report_id);
  if (!report) co_return unexpected(report.error());
  auto attachment = Uuid::parse(a.attachment_id);
  if (!attachment) co_return unexpected(attachment.error());
  const auto make = chunk_text(a.node_id, *report, *attachment);
  auto request = downloads::request_chunk(*ctx.state, *link, make, a.offset, downloads::chunk_wait(), kTimedOut);
  auto chunk = co_await std::move(request);
  if (!chunk) co_return unexpected(chunk.error());
  if (auto placed = downloads::check_chunk_offset(*chunk, a.offset); !placed) co_return unexpected(placed.error());
  co_return AttachmentChunk{protocol::base64_field::encode(chunk->data), chunk->total_size};
}

// The whole attachment into `dest`, through a temporary file in its folder: a failure
// leaves whatever was at `dest` before.
Task<Status<>> save_attachment(AppState& state, const std::optional<std::string>& node_id,
                               const std::string& report_text, const std::string& attachment_text, fs::path dest) {
  auto report = Uuid::parse(report_text);
  if (!report) co_return unexpected(report.error());
  auto attachment = Uuid::parse(attachment_text);
  if (!attachment) co_return unexpected(attachment.error());
  // The download stays on the link that was current when it started.
  auto link = ws::Link::current(state);
  if (!link) co_return unexpected(link.error());
  auto open = run_blocking([dest] {
    auto f = downloads::PendingFile::create(dest);
    if (!f) return Opened{nullptr, std::move(f.error().text)};
    return Opened{std::make_shared<downloads::PendingFile>(std::move(*f)), {}};
  });
  auto opened = co_await std::move(open);
  if (!opened.file) co_return unexpected(std::move(opened.error));
  auto out = std::move(opened.file);
  // Named: the engine keeps references to them until it is done.
  const auto make = chunk_text(node_id, *report, *attachment);
  const downloads::Progress no_progress;
  auto fill = downloads::stream_to_file(state, *link, *out, make, no_progress, kTimedOut);
  Status<> result = co_await std::move(fill);
  if (!result) {
    auto discard = run_blocking([out] {
      out->discard();
      return true;
    });
    (void)co_await std::move(discard);
  }
  co_return result;
}

struct ToPathArgs {
  std::string report_id;
  std::string attachment_id;
  std::optional<std::string> node_id;
  std::string dest_path;
};
MARNOX_RECORD(ToPathArgs, "ToPathArgs", camel_case_keys,
              field<&ToPathArgs::report_id>(),
              field<&ToPathArgs::attachment_id>(),
              field<&ToPathArgs::node_id>(),
              field<&ToPathArgs::dest_path>());

// Not forwarding rows: the attachment is fetched chunk by chunk into a local file.
Task<Status<>> download_report_attachment_to_path(CallContext& ctx, const ToPathArgs& a) {
  auto save = save_attachment(*ctx.state, a.node_id, a.report_id, a.attachment_id, fs::path(a.dest_path));
  co_return co_await std::move(save);
}

struct ToDownloadsArgs {
  std::string report_id;
  std::string attachment_id;
  std::optional<std::string> node_id;
  std::string filename;
};
MARNOX_RECORD(ToDownloadsArgs, "ToDownloadsArgs", camel_case_keys,
              field<&ToDownloadsArgs::report_id>(),
              field<&ToDownloadsArgs::attachment_id>(),
              field<&ToDownloadsArgs::node_id>(),
              field<&ToDownloadsArgs::filename>());

// Into the download folder, under the last component of the name given.
Task<Expected<std::string>> download_report_attachment_to_downloads(CallContext& ctx, const ToDownloadsArgs& a) {
  using Dest = std::optional<Expected<fs::path>>;
  auto find = run_blocking([filename = a.filename]() -> Dest { return downloads::download_dest(filename); });
  Dest dest = co_await std::move(find);
  if (!dest) co_return unexpected(std::string("failed to create downloads dir: the job did not finish"));
  if (!*dest) co_return unexpected(std::move(dest->error()));
  auto save = save_attachment(*ctx.state, a.node_id, a.report_id, a.attachment_id, **dest);
  auto saved = co_await std::move(save);
  if (!saved) co_return unexpected(saved.error());
  co_return (*dest)->string();
}

const CommandRow kRows[] = {
    command<&read_report_attachment_chunk>("read_report_attachment_chunk"),
    command<&download_report_attachment_to_path>("download_report_attachment_to_path"),
    command<&download_report_attachment_to_downloads>("download_report_attachment_to_downloads"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::reports
