// Files anywhere on a node: each command queues one request and resolves; the node's
// answer reaches the user interface later as an event. The node-file downloads live here
// too.
#include <boost/json.hpp>

#include "files_rows.hpp"
#include "marnox/app/downloads.hpp"
#include "marnox/app/helpers.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/files.hpp"

namespace marnox::app::files {
namespace {

namespace client = protocol::client;
using NodeId = std::optional<protocol::Uuid>;

struct ListArgs {
  std::optional<std::string> path;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(ListArgs, "ListArgs", field("path", &ListArgs::path), field("nodeId", &ListArgs::node_id));

struct PathArgs {
  std::string path;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(PathArgs, "PathArgs", field("path", &PathArgs::path), field("nodeId", &PathArgs::node_id));

struct WriteArgs {
  std::string path;
  std::string content;
  std::optional<std::string> base_sha256;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(WriteArgs, "WriteArgs",
              field("path", &WriteArgs::path),
              field("content", &WriteArgs::content),
              field("baseSha256", &WriteArgs::base_sha256),
              field("nodeId", &WriteArgs::node_id));

struct ActionArgs {
  std::string path;
  std::string request_id;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(ActionArgs, "ActionArgs",
              field("path", &ActionArgs::path),
              field("requestId", &ActionArgs::request_id),
              field("nodeId", &ActionArgs::node_id));

struct FromToArgs {
  std::string from;
  std::string to;
  std::string request_id;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(FromToArgs, "FromToArgs",
              field("from", &FromToArgs::from),
              field("to", &FromToArgs::to),
              field("requestId", &FromToArgs::request_id),
              field("nodeId", &FromToArgs::node_id));

struct UploadArgs {
  std::string path;
  std::string data_base64;
  std::string request_id;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(UploadArgs, "UploadArgs",
              field("path", &UploadArgs::path),
              field("dataBase64", &UploadArgs::data_base64),
              field("requestId", &UploadArgs::request_id),
              field("nodeId", &UploadArgs::node_id));

// The node is checked first; nothing is sent when it is malformed.
template <class Build>
Task<Status<>> send_for_node(CallContext& ctx, const std::optional<std::string>& node_text, Build build) {
  auto node = commands::parse_node_id(node_text);
  if (!node) co_return unexpected(std::move(node.error()));
  auto task = ws::send(*ctx.state, build(*node));
  co_return co_await std::move(task);
}

Task<Status<>> fs_list(CallContext& ctx, const ListArgs& a) {
  auto task = send_for_node(ctx, a.node_id, [&](NodeId n) { return client::FsList{a.path, n}; });
  co_return co_await std::move(task);
}
Task<Status<>> fs_read_text(CallContext& ctx, const PathArgs& a) {
  auto task = send_for_node(ctx, a.node_id, [&](NodeId n) { return client::FsReadText{a.path, n}; });
  co_return co_await std::move(task);
}
Task<Status<>> fs_read_binary(CallContext& ctx, const PathArgs& a) {
  auto task = send_for_node(ctx, a.node_id, [&](NodeId n) { return client::FsReadBinary{a.path, n}; });
  co_return co_await std::move(task);
}
Task<Status<>> fs_write_text(CallContext& ctx, const WriteArgs& a) {
  auto task = send_for_node(ctx, a.node_id,
                            [&](NodeId n) { return client::FsWriteText{a.path, a.content, a.base_sha256, n}; });
  co_return co_await std::move(task);
}
Task<Status<>> fs_create_file(CallContext& ctx, const ActionArgs& a) {
  auto task = send_for_node(ctx, a.node_id, [&](NodeId n) { return client::FsCreateFile{a.path, a.request_id, n}; });
  co_return co_await std::move(task);
}
Task<Status<>> fs_create_dir(CallContext& ctx, const ActionArgs& a) {
  auto task = send_for_node(ctx, a.node_id, [&](NodeId n) { return client::FsCreateDir{a.path, a.request_id, n}; });
  co_return co_await std::move(task);
}
Task<Status<>> fs_move(CallContext& ctx, const FromToArgs& a) {
  auto task = send_for_node(ctx, a.node_id, [&](NodeId n) { return client::FsMove{a.from, a.to, a.request_id, n}; });
  co_return co_await std::move(task);
}
Task<Status<>> fs_copy(CallContext& ctx, const FromToArgs& a) {
  auto task = send_for_node(ctx, a.node_id, [&](NodeId n) { return client::FsCopy{a.from, a.to, a.request_id, n}; });
  co_return co_await std::move(task);
}
Task<Status<>> fs_delete(CallContext& ctx, const ActionArgs& a) {
  auto task = send_for_node(ctx, a.node_id, [&](NodeId n) { return client::FsDelete{a.path, a.request_id, n}; });
  co_return co_await std::move(task);
}

Task<Status<>> fs_upload(CallContext& ctx, const UploadArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  auto bytes = decode_base64_arg(a.data_base64);
  if (!bytes) co_return unexpected(std::move(bytes.error()));
  if (bytes->size() > kMaxUploadBytes) co_return unexpected(too_large(bytes->size()));
  client::FsUpload m{.path = a.path, .data = {std::move(*bytes)}, .request_id = a.request_id, .node_id = *node};
  auto task = ws::send(*ctx.state, std::move(m));
  co_return co_await std::move(task);
}

// ---- downloads --------------------------------------------------------------------------

struct ToDownloadsArgs {
  std::string src_path;
  std::string filename;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(ToDownloadsArgs, "ToDownloadsArgs",
              field("srcPath", &ToDownloadsArgs::src_path),
              field("filename", &ToDownloadsArgs::filename),
              field("nodeId", &ToDownloadsArgs::node_id));

struct ToPathArgs {
  std::string src_path;
  std::string dest_path;
  std::optional<std::string> node_id;
};
MARNOX_RECORD(ToPathArgs, "ToPathArgs",
              field("srcPath", &ToPathArgs::src_path),
              field("destPath", &ToPathArgs::dest_path),
              field("nodeId", &ToPathArgs::node_id));

downloads::ChunkRequestText node_chunk(std::string path, NodeId node) {
  return [path = std::move(path), node](const std::string& id, std::uint64_t offset) {
    return protocol::to_json(protocol::ClientMessage(client::FsReadChunk{
        .request_id = id, .path = path, .offset = offset, .len = downloads::kChunkLen, .node_id = node}));
  };
}

Task<Expected<std::string>> fs_download_to_downloads(CallContext& ctx, const ToDownloadsArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  auto make = node_chunk(a.src_path, *node);
  auto task = download_to_downloads(ctx, a.src_path, a.filename, make);
  co_return co_await std::move(task);
}

Task<Status<>> fs_download_to_path(CallContext& ctx, const ToPathArgs& a) {
  auto node = commands::parse_node_id(a.node_id);
  if (!node) co_return unexpected(std::move(node.error()));
  auto make = node_chunk(a.src_path, *node);
  auto task = download_to_path(ctx, a.src_path, a.dest_path, make);
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    command<&fs_list>("fs_list"),
    command<&fs_read_text>("fs_read_text"),
    command<&fs_read_binary>("fs_read_binary"),
    command<&fs_write_text>("fs_write_text"),
    command<&fs_create_file>("fs_create_file"),
    command<&fs_create_dir>("fs_create_dir"),
    command<&fs_move>("fs_move"),
    command<&fs_copy>("fs_copy"),
    command<&fs_delete>("fs_delete"),
    command<&fs_upload>("fs_upload"),
    command<&fs_download_to_downloads>("fs_download_to_downloads"),
    command<&fs_download_to_path>("fs_download_to_path"),
};

}  // namespace

std::span<const CommandRow> fs_rows() { return kRows; }

}  // namespace marnox::app::files
