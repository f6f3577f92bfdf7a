// Files anywhere on a node: each command queues one request and resolves; the node's
// answer reaches the user interface later as an event. The node-file downloads live here
// too.
#include <boost/json.hpp>

#include "files_rows.hpp"
#include "forward_row.hpp"
#include "marnox/app/downloads.hpp"
#include "marnox/protocol/files.hpp"

namespace marnox::app::files {
namespace {

namespace client = protocol::client;
using NodeId = std::optional<protocol::Uuid>;

// The records keep their members' names as keys (the page reads them in camelCase all the
// same), so that a bad node id is named "node_id". An upload's bytes are decoded and capped
// once its node id is converted.
struct FsUploadOnPage : PageRecord<client::FsUpload> {};
MARNOX_RECORD(FsUploadOnPage, "FsUpload",
              field<&FsUploadOnPage::path>(),
              field<&FsUploadOnPage::data>("data_base64").on_page_as<std::string, &upload_bytes>(),
              field<&FsUploadOnPage::request_id>(),
              field<&FsUploadOnPage::node_id>().on_page(PageIdText | PageEmptyIsNone | PageConvertFirst));

// ---- downloads --------------------------------------------------------------------------

struct FsToDownloadsArgs {
  std::string src_path;
  std::string filename;
  NodeId node_id;
};
MARNOX_RECORD(FsToDownloadsArgs, "ToDownloadsArgs",
              field<&FsToDownloadsArgs::src_path>(),
              field<&FsToDownloadsArgs::filename>(),
              field<&FsToDownloadsArgs::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct FsToPathArgs {
  std::string src_path;
  std::string dest_path;
  NodeId node_id;
};
MARNOX_RECORD(FsToPathArgs, "ToPathArgs",
              field<&FsToPathArgs::src_path>(),
              field<&FsToPathArgs::dest_path>(),
              field<&FsToPathArgs::node_id>().on_page(PageIdText | PageEmptyIsNone));

template <class A>
downloads::ChunkRequestText node_chunk(const A& a) {
  return [path = a.src_path, node = a.node_id](const std::string& id, std::uint64_t offset) {
    return protocol::to_json(protocol::ClientMessage(client::FsReadChunk{
        .request_id = id, .path = path, .offset = offset, .len = downloads::kChunkLen, .node_id = node}));
  };
}

const CommandRow kFsRows[] = {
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
    forward<FsUploadOnPage, &named_id_fault>("fs_upload"),
    // Not forwarding rows: a download is written to a local file.
    command<&to_downloads<FsToDownloadsArgs, &node_chunk>, &named_id_fault>("fs_download_to_downloads"),
    command<&to_path<FsToPathArgs, &node_chunk>, &named_id_fault>("fs_download_to_path"),
};

}  // namespace

std::span<const CommandRow> fs_rows() { return kFsRows; }

}  // namespace marnox::app::files
