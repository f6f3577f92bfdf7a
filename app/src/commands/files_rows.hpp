#pragma once
// Private to the files domain's command sources (app/src/commands): their tables, one per
// unit, joined by files::commands(), and the checks those units share.
#include <cstdint>
#include <fmt/format.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/downloads.hpp"
#include "marnox/app/files_commands.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/codec_types.hpp"

namespace marnox::app::files {

std::span<const CommandRow> project_rows();       // projects.cpp
std::span<const CommandRow> project_data_rows();  // project_data.cpp
std::span<const CommandRow> fs_rows();            // fs.cpp
std::span<const CommandRow> file_rows();          // files.cpp

// The downloads of both kinds, bound to the link active when they start (files.cpp):
// into the download directory under the last component of `filename` (the saved path
// as the result), or to `dest`.
Task<Expected<std::string>> download_to_downloads(CallContext& ctx, std::string src_path, std::string filename,
                                                  downloads::ChunkRequestText make);
Task<Status<>> download_to_path(CallContext& ctx, std::string src_path, std::string dest,
                                downloads::ChunkRequestText make);

// The download commands' bodies: the file the arguments `a` name, its chunk requests
// written by Chunks(a).
template <class A, downloads::ChunkRequestText (*Chunks)(const A&)>
Task<Expected<std::string>> to_downloads(CallContext& ctx, const A& a) {
  auto task = download_to_downloads(ctx, a.src_path, a.filename, Chunks(a));
  co_return co_await std::move(task);
}
template <class A, downloads::ChunkRequestText (*Chunks)(const A&)>
Task<Status<>> to_path(CallContext& ctx, const A& a) {
  auto task = download_to_path(ctx, a.src_path, a.dest_path, Chunks(a));
  co_return co_await std::move(task);
}

inline std::string too_large(std::uint64_t n) {
  return fmt::format("file too large ({} bytes; max {})", n, kMaxUploadBytes);
}

// The bytes of an upload the page gives as Base64, decoded and at most kMaxUploadBytes.
inline Expected<protocol::Base64Bytes> upload_bytes(const std::string& text) {
  auto bytes = base64_payload(text);
  if (bytes && bytes->bytes.size() > kMaxUploadBytes) return unexpected(too_large(bytes->bytes.size()));
  return bytes;
}

}  // namespace marnox::app::files
