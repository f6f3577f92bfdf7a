// The routes of projects, reports, project and node files and git: chunked
// downloads complete the request that waits for them, the rest raise events.
#include "marnox/app/domains.hpp"
#include "marnox/app/files_commands.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/tasks.hpp"
#include "route_rows.hpp"

namespace marnox::app::ws::routes {
namespace {

namespace server = protocol::server;

// A creation names nothing the request could match, so any creation completes the
// waiting one. An update or deletion completes only the wait for its own project; the
// event is raised either way.
Task<void> project_created(const LinkContext& link, const server::ProjectCreated&) {
  Status<> done = Unit{};
  (void)co_await link.state->room<app::files::Replies>().project_create.complete(std::move(done));
}

Task<void> project_updated(const LinkContext& link, const server::ProjectUpdated& m) {
  Status<> done = Unit{};
  const std::string id = m.project.id.to_string();
  (void)co_await link.state->room<app::files::Replies>().project_update.complete_keyed(id, std::move(done));
}

Task<void> project_deleted(const LinkContext& link, const server::ProjectDeleted& m) {
  Status<> done = Unit{};
  const std::string id = m.project_id.to_string();
  (void)co_await link.state->room<app::files::Replies>().project_delete.complete_keyed(id, std::move(done));
}

Task<void> deliver_chunk(const LinkContext& link, const std::string& request_id, Expected<FsChunkReply>& reply) {
  (void)co_await link.state->room<app::files::Replies>().chunks.complete(request_id, std::move(reply));
}

// The project file and node file chunks carry the end flag and the whole size themselves.
template <class Chunk>
Task<void> sized_chunk(const LinkContext& link, Chunk& m) {
  Expected<FsChunkReply> reply(
      FsChunkReply{.data = std::move(m.data.bytes), .offset = m.offset, .total_size = m.total_size, .eof = m.eof});
  auto task = deliver_chunk(link, m.request_id, reply);
  co_await std::move(task);
}

Task<void> report_attachment_chunk(const LinkContext& link, server::ReportAttachmentChunk& m) {
  // The node reports no end flag for attachments; the chunk that reaches the total is last.
  const bool eof = m.offset + m.data.bytes.size() >= m.total;
  Expected<FsChunkReply> reply(
      FsChunkReply{.data = std::move(m.data.bytes), .offset = m.offset, .total_size = m.total, .eof = eof});
  auto task = deliver_chunk(link, m.request_id, reply);
  co_await std::move(task);
}

// The three kinds of chunk error fail the waiting download alike.
template <class ChunkError>
Task<void> chunk_error(const LinkContext& link, const ChunkError& m) {
  Expected<FsChunkReply> failed = unexpected(m.message);
  auto task = deliver_chunk(link, m.request_id, failed);
  co_await std::move(task);
}

}  // namespace
}  // namespace marnox::app::ws::routes

namespace marnox::app::files {

std::span<const ws::RouteRow> routes() {
  using namespace ws::routes;
  namespace server = protocol::server;
  static const ws::RouteRow rows[] = {
      // Projects, tasks and reports.
      route<&project_created>().then_rule(),
      route<&project_updated>().then_rule(),
      route<&project_deleted>().then_rule(),
      route<&report_attachment_chunk>(),
      route<&chunk_error<server::ReportAttachmentChunkError>>(),
      // Project files and git.
      binary_as<server::ProjectFileBinary>("kolm:project-file-binary"),
      route<&sized_chunk<server::ProjectFileChunk>>(),
      route<&chunk_error<server::ProjectFileChunkError>>(),
      rule_as<server::GitDiffResult>("kolm:git-diff"),
      unrouted<server::WorktreeRemoved>(),
      // Node files.
      rule_as<server::FsListResult>("kolm:fs-list"),
      unrouted<server::FsTreeResult>(),
      rule_as<server::FsTextContent>("kolm:fs-text"),
      binary_as<server::FsBinaryContent>("kolm:fs-binary"),
      route<&sized_chunk<server::FsChunk>>(),
      route<&chunk_error<server::FsChunkError>>(),
  };
  return rows;
}

}  // namespace marnox::app::files
