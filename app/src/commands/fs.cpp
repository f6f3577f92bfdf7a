// Files anywhere on a node: each command queues one request and resolves; the node's
// answer reaches the user interface later as an event. The node-file downloads live here
// too.
#include <boost/json.hpp>

#include "files_rows.hpp"
#include "forward_row.hpp"
#include "marnox/app/downloads.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/files.hpp"

namespace marnox::app::files {
namespace {

namespace client = protocol::client;
using NodeId = std::optional<protocol::Uuid>;

// The records keep their members' names as keys (the page reads them in camelCase all the
// same), so that a bad node id is named "node_id".
struct UploadArgs {
  std::string path;
  std::string data_base64;
  std::string request_id;
  NodeId node_id;
};
MARNOX_RECORD(UploadArgs, "UploadArgs",
              field<&UploadArgs::path>(),
              field<&UploadArgs::data_base64>(),
              field<&UploadArgs::request_id>(),
              field<&UploadArgs::node_id>().on_page(PageIdText | PageEmptyIsNone));

Task<Status<>> fs_upload(CallContext& ctx, const UploadArgs& a) {
  auto bytes = decode_base64_arg(a.data_base64);
  if (!bytes) co_return unexpected(std::move(bytes.error()));
  if (bytes->size() > kMaxUploadBytes) co_return unexpected(too_large(bytes->size()));
  client::FsUpload m{.path = a.path, .data = {std::move(*bytes)}, .request_id = a.request_id, .node_id = a.node_id};
  auto task = ws::send(*ctx.state, std::move(m));
  co_return co_await std::move(task);
}

// ---- downloads --------------------------------------------------------------------------

struct ToDownloadsArgs {
  std::string src_path;
  std::string filename;
  NodeId node_id;
};
MARNOX_RECORD(ToDownloadsArgs, "ToDownloadsArgs",
              field<&ToDownloadsArgs::src_path>(),
              field<&ToDownloadsArgs::filename>(),
              field<&ToDownloadsArgs::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct ToPathArgs {
  std::string src_path;
  std::string dest_path;
  NodeId node_id;
};
MARNOX_RECORD(ToPathArgs, "ToPathArgs",
              field<&ToPathArgs::src_path>(),
              field<&ToPathArgs::dest_path>(),
              field<&ToPathArgs::node_id>().on_page(PageIdText | PageEmptyIsNone));

downloads::ChunkRequestText node_chunk(std::string path, NodeId node) {
  return [path = std::move(path), node](const std::string& id, std::uint64_t offset) {
    return protocol::to_json(protocol::ClientMessage(client::FsReadChunk{
        .request_id = id, .path = path, .offset = offset, .len = downloads::kChunkLen, .node_id = node}));
  };
}

Task<Expected<std::string>> fs_download_to_downloads(CallContext& ctx, const ToDownloadsArgs& a) {
  auto make = node_chunk(a.src_path, a.node_id);
  auto task = download_to_downloads(ctx, a.src_path, a.filename, make);
  co_return co_await std::move(task);
}

Task<Status<>> fs_download_to_path(CallContext& ctx, const ToPathArgs& a) {
  auto make = node_chunk(a.src_path, a.node_id);
  auto task = download_to_path(ctx, a.src_path, a.dest_path, make);
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    // "invalid node_id: ..." for a malformed node id, an empty one naming none; nothing is sent then.
    forward<client::FsList, &named_id_fault>("fs_list"),
    forward<client::FsReadText, &named_id_fault>("fs_read_text"),
    forward<client::FsReadBinary, &named_id_fault>("fs_read_binary"),
    forward<client::FsWriteText, &named_id_fault>("fs_write_text"),
    forward<client::FsCreateFile, &named_id_fault>("fs_create_file"),
    forward<client::FsCreateDir, &named_id_fault>("fs_create_dir"),
    forward<client::FsMove, &named_id_fault>("fs_move"),
    forward<client::FsCopy, &named_id_fault>("fs_copy"),
    forward<client::FsDelete, &named_id_fault>("fs_delete"),
    // Not forwarding rows: the bytes are decoded and capped, or a download is written to a
    // local file.
    command<&fs_upload, &named_id_fault>("fs_upload"),
    command<&fs_download_to_downloads, &named_id_fault>("fs_download_to_downloads"),
    command<&fs_download_to_path, &named_id_fault>("fs_download_to_path"),
};

}  // namespace

std::span<const CommandRow> fs_rows() { return kRows; }

}  // namespace marnox::app::files
