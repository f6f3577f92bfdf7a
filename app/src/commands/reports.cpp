// Report attachments, fetched from the node one 1 MiB chunk at a time: one chunk handed to
// the user interface as Base64, or the whole attachment saved to a file. Each chunk request
// parks a waiter under a fresh request id, which the event loop completes.
#include "marnox/protocol/codec_impl.hpp"

#include <gnutls/crypto.h>

#include <cstdio>

#include "marnox/app/async.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/attachment_file.hpp"
#include "marnox/app/event_loop.hpp"
#include "marnox/app/priority_sink.hpp"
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
              field("data_base64", &AttachmentChunk::data_base64),
              field("total", &AttachmentChunk::total));

namespace {

namespace client = protocol::client;
namespace fs = std::filesystem;
using protocol::Uuid;

constexpr std::uint32_t kChunkLen = 1024 * 1024;

// Blocking steps hand back a default-constructible result: the error text, if any.
using StepError = std::optional<std::string>;
StepError error_of(const Status<>& s) { return s ? StepError{} : StepError{s.error()}; }
struct Opened {
  std::shared_ptr<attachment_file::TempFile> file;
  std::string error;
};

// A random (version 4) UUID as hyphenated text.
std::string fresh_request_id() {
  std::uint8_t b[16];
  gnutls_rnd(GNUTLS_RND_NONCE, b, sizeof b);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return Uuid::from_bytes(b).to_string();
}

// One chunk at `offset`. The waiter's entry is gone on every way out. A chunk that starts
// elsewhere than asked fails: the end flag is computed from the node's offset, so a wrong
// offset could otherwise end a download early and pass a short file as whole.
Task<Expected<FsChunkReply>> request_chunk(AppState& state, ws::PrioritySink& sink,
                                           const std::optional<std::string>& node_id, Uuid report, Uuid attachment,
                                           std::uint64_t offset) {
  const std::string request_id = fresh_request_id();
  auto park = state.pending_chunks.park(request_id);
  auto rx = co_await std::move(park);
  protocol::ClientMessage msg{client::ReadReportAttachmentChunk{request_id, report, attachment, offset, kChunkLen, node_id}};
  auto send = ws::send_text(sink, protocol::to_json(msg));
  auto sent = co_await std::move(send);
  if (!sent) {
    auto remove = state.pending_chunks.remove(request_id);
    co_await std::move(remove);
    co_return unexpected(sent.error());
  }
  auto wait = rx.recv(ws::link_timings().chunk_wait);
  auto r = co_await std::move(wait);
  if (!r) {
    auto remove = state.pending_chunks.remove(request_id);
    co_await std::move(remove);
    co_return unexpected(std::string(r.error() == RecvError::TimedOut ? "timed out waiting for attachment"
                                                                       : "internal error: reply channel closed"));
  }
  Expected<FsChunkReply> reply = std::move(*r);
  if (reply && reply->offset != offset)
    co_return unexpected("chunk at offset " + std::to_string(reply->offset) + " where " + std::to_string(offset) +
                         " was expected");
  co_return reply;
}

struct ChunkArgs {
  std::string report_id;
  std::string attachment_id;
  std::uint64_t offset = 0;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(ChunkArgs, "ChunkArgs",
              field("reportId", &ChunkArgs::report_id),
              field("attachmentId", &ChunkArgs::attachment_id),
              field("offset", &ChunkArgs::offset),
              field("nodeId", &ChunkArgs::node_id));

// The link comes first here: without one, even a malformed id reports the missing link.
Task<Expected<AttachmentChunk>> read_report_attachment_chunk(CallContext& ctx, const ChunkArgs& a) {
  auto get_sink = ctx.state->sink();
  auto sink = co_await std::move(get_sink);
  if (!sink) co_return unexpected(sink.error());
  auto report = Uuid::parse(a.report_id);
  if (!report) co_return unexpected(report.error());
  auto attachment = Uuid::parse(a.attachment_id);
  if (!attachment) co_return unexpected(attachment.error());
  auto request = request_chunk(*ctx.state, **sink, a.node_id, *report, *attachment, a.offset);
  auto chunk = co_await std::move(request);
  if (!chunk) co_return unexpected(chunk.error());
  co_return AttachmentChunk{protocol::base64_field::encode(chunk->data), chunk->total_size};
}

// The whole attachment into `dest`, through a temporary file in its folder.
Task<Status<>> save_attachment(AppState& state, const std::optional<std::string>& node_id,
                               const std::string& report_text, const std::string& attachment_text, fs::path dest) {
  auto report = Uuid::parse(report_text);
  if (!report) co_return unexpected(report.error());
  auto attachment = Uuid::parse(attachment_text);
  if (!attachment) co_return unexpected(attachment.error());
  // The download stays on the link that was current when it started.
  auto get_sink = state.sink();
  auto sink = co_await std::move(get_sink);
  if (!sink) co_return unexpected(sink.error());
  auto open = run_blocking([dest] {
    auto f = attachment_file::TempFile::create(dest);
    if (!f) return Opened{nullptr, f.error()};
    return Opened{std::make_shared<attachment_file::TempFile>(std::move(*f)), {}};
  });
  auto opened = co_await std::move(open);
  if (!opened.file) co_return unexpected(std::move(opened.error));
  auto out = std::move(opened.file);
  std::uint64_t offset = 0;
  Status<> result = Unit{};
  for (;;) {
    auto request = request_chunk(state, **sink, node_id, *report, *attachment, offset);
    auto chunk = co_await std::move(request);
    if (!chunk) {
      result = unexpected(chunk.error());
      break;
    }
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(chunk->data));
    auto write = run_blocking([out, bytes] { return error_of(out->write(*bytes)); });
    auto write_error = co_await std::move(write);
    if (write_error) {
      result = unexpected(std::move(*write_error));
      break;
    }
    offset += bytes->size();
    if (chunk->eof) {
      auto commit = run_blocking([out] { return error_of(out->commit()); });
      auto commit_error = co_await std::move(commit);
      if (commit_error) result = unexpected(std::move(*commit_error));
      break;
    }
    if (bytes->empty()) {
      result = unexpected(std::string("download stalled: empty chunk before end of file"));
      break;
    }
  }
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
MARNOX_RECORD(ToPathArgs, "ToPathArgs",
              field("reportId", &ToPathArgs::report_id),
              field("attachmentId", &ToPathArgs::attachment_id),
              field("nodeId", &ToPathArgs::node_id),
              field("destPath", &ToPathArgs::dest_path));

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
MARNOX_RECORD(ToDownloadsArgs, "ToDownloadsArgs",
              field("reportId", &ToDownloadsArgs::report_id),
              field("attachmentId", &ToDownloadsArgs::attachment_id),
              field("nodeId", &ToDownloadsArgs::node_id),
              field("filename", &ToDownloadsArgs::filename));

Task<Expected<std::string>> download_report_attachment_to_downloads(CallContext& ctx, const ToDownloadsArgs& a) {
  const std::string name = attachment_file::file_name_of(a.filename);
  auto dir = attachment_file::resolve_download_dir();
  if (!dir) co_return unexpected(dir.error());
  auto make = run_blocking([d = *dir]() -> StepError {
    std::error_code ec;
    fs::create_directories(d, ec);
    if (ec) return "failed to create downloads dir: " + ec.message();
    return std::nullopt;
  });
  auto make_error = co_await std::move(make);
  if (make_error) co_return unexpected(std::move(*make_error));
  const fs::path dest = *dir / name;
  auto save = save_attachment(*ctx.state, a.node_id, a.report_id, a.attachment_id, dest);
  auto saved = co_await std::move(save);
  if (!saved) co_return unexpected(saved.error());
  co_return dest.string();
}

const CommandRow kRows[] = {
    command<&read_report_attachment_chunk>("read_report_attachment_chunk"),
    command<&download_report_attachment_to_path>("download_report_attachment_to_path"),
    command<&download_report_attachment_to_downloads>("download_report_attachment_to_downloads"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::reports
