// Files of one project on the node (each command queues one request and resolves), the
// project-file downloads, the upload of a local file, and the local staging and saving of
// bytes the user interface holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cerrno>
#include <filesystem>
#include <fmt/format.h>
#include <system_error>

#include "files_rows.hpp"
#include "forward_row.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/downloads.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/util/file_names.hpp"
#include "marnox/util/files.hpp"

namespace fs = std::filesystem;

namespace marnox::app::files {

// ---- downloads, shared with the node-file commands ---------------------------------------

namespace {

downloads::Progress progress_events(AppState& state, std::string src_path) {
  return [&state, src_path = std::move(src_path)](std::uint64_t received, std::uint64_t total) {
    boost::json::object o;
    o["path"] = src_path;
    o["received"] = received;
    o["total"] = total;
    state.emit_json("kolm:fs-download-progress", boost::json::serialize(o));
  };
}

Task<Status<>> fill(AppState& state, const ws::Link& link, downloads::PendingFile& file, std::string src_path,
                    const downloads::ChunkRequestText& make) {
  auto progress = progress_events(state, std::move(src_path));
  auto task = downloads::stream_to_file(state, link, file, make, progress);
  co_return co_await std::move(task);
}

}  // namespace

Task<Expected<std::string>> download_to_downloads(CallContext& ctx, std::string src_path, std::string filename,
                                                  downloads::ChunkRequestText make) {
  auto link = ws::Link::current(*ctx.state);
  if (!link) co_return unexpected(std::move(link.error()));
  auto dest = downloads::download_dest(filename);
  if (!dest) co_return unexpected(std::move(dest.error()));
  auto file = downloads::PendingFile::create(*dest);
  if (!file) co_return unexpected(std::move(file.error().text));
  auto task = fill(*ctx.state, *link, *file, std::move(src_path), make);
  auto done = co_await std::move(task);
  if (!done) co_return unexpected(std::move(done.error()));
  co_return dest->string();
}

Task<Status<>> download_to_path(CallContext& ctx, std::string src_path, std::string dest,
                                downloads::ChunkRequestText make) {
  auto link = ws::Link::current(*ctx.state);
  if (!link) co_return unexpected(std::move(link.error()));
  auto file = downloads::PendingFile::create(dest);
  if (!file) co_return unexpected(std::move(file.error().text));
  auto task = fill(*ctx.state, *link, *file, std::move(src_path), make);
  co_return co_await std::move(task);
}

namespace {

namespace client = protocol::client;
using protocol::Uuid;

// The bytes are decoded and capped once the project id is converted.
struct ProjectUpload : PageRecord<client::UploadProjectFile> {};
MARNOX_RECORD(ProjectUpload, "UploadProjectFile",
              field<&ProjectUpload::project_id>().on_page(PageIdText),
              field<&ProjectUpload::path>(),
              field<&ProjectUpload::data>("data_base64").on_page_as<std::string, &upload_bytes>(),
              field<&ProjectUpload::request_id>());

// At most one byte past the limit is read, whatever size the file reports: a pipe, a
// device or a file that grows after the size check cannot make the upload larger.
Expected<protocol::Base64Bytes> read_host_file(const std::string& host_path) {
  auto cannot_read = [&](const std::string& why) { return unexpected(fmt::format("cannot read {}: {}", host_path, why)); };
  auto cannot = [&](int err) { return cannot_read(util::files::os_error_text(err)); };
  if (auto whole = util::file_names::whole(host_path); !whole) return cannot_read(whole.error());
  struct stat st{};
  if (::stat(host_path.c_str(), &st) != 0) return cannot(errno);
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxUploadBytes)
    return unexpected(too_large(static_cast<std::uint64_t>(st.st_size)));
  // Non-blocking only for the open, so a pipe without a writer does not hang it.
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return cannot(errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::vector<std::uint8_t> out;
  const std::size_t cap = kMaxUploadBytes + 1;
  out.resize(S_ISREG(st.st_mode) ? std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, cap) : 65536);
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (out.size() >= cap) break;
      out.resize(std::min(cap, out.size() * 2));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return cannot(err);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got > kMaxUploadBytes) return unexpected(too_large(got));
  out.resize(got);
  return protocol::Base64Bytes{std::move(out)};
}

// The page names a file on this computer in place of the bytes; it is read and capped once
// the project id is converted, on the command's strand like the rest of its arguments.
struct HostUpload : PageRecord<client::UploadProjectFile> {};
MARNOX_RECORD(HostUpload, "UploadProjectFile",
              field<&HostUpload::project_id>().on_page(PageIdText),
              field<&HostUpload::path>(),
              field<&HostUpload::data>("host_path").on_page_as<std::string, &read_host_file>(),
              field<&HostUpload::request_id>());

// ---- project downloads --------------------------------------------------------------------

struct ToDownloadsArgs {
  Uuid project_id;
  std::string src_path;
  std::string filename;
};
MARNOX_RECORD(ToDownloadsArgs, "ToDownloadsArgs", camel_case_keys,
              field<&ToDownloadsArgs::project_id>().on_page(PageIdText),
              field<&ToDownloadsArgs::src_path>(),
              field<&ToDownloadsArgs::filename>());

struct ToPathArgs {
  Uuid project_id;
  std::string src_path;
  std::string dest_path;
};
MARNOX_RECORD(ToPathArgs, "ToPathArgs", camel_case_keys,
              field<&ToPathArgs::project_id>().on_page(PageIdText),
              field<&ToPathArgs::src_path>(),
              field<&ToPathArgs::dest_path>());

template <class A>
downloads::ChunkRequestText project_chunk(const A& a) {
  return [project = a.project_id, path = a.src_path](const std::string& id, std::uint64_t offset) {
    return protocol::to_json(protocol::ClientMessage(client::ReadProjectFileChunk{
        .request_id = id, .project_id = project, .path = path, .offset = offset, .len = downloads::kChunkLen}));
  };
}

// ---- local staging and saving ---------------------------------------------------------------

struct StageArgs {
  std::string name;
  std::string data_base64;
};
MARNOX_RECORD(StageArgs, "StageArgs", camel_case_keys, field<&StageArgs::name>(), field<&StageArgs::data_base64>());

struct SaveArgs {
  std::string path;
  std::string data_base64;
};
MARNOX_RECORD(SaveArgs, "SaveArgs", camel_case_keys, field<&SaveArgs::path>(), field<&SaveArgs::data_base64>());

// The staging folder is shared by everything staged and may sit in a temporary folder that
// other users can write: it must be ours and closed to others, or files staged there could
// be read or swapped by them.
Status<> ensure_staging_dir(const fs::path& dir) {
  if (auto ok = util::files::ensure_private_dir(dir); !ok) return unexpected("failed to create staging dir: " + ok.error());
  return Unit{};
}

fs::path temp_dir() {
  std::error_code ec;
  fs::path t = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : t;
}

// Runs on the worker that runs the command, like the other local file work.
Expected<std::string> stage(const StageArgs& a) {
  auto bytes = base64_payload(a.data_base64);
  if (!bytes) return unexpected(std::move(bytes.error()));
  auto fail = [](const std::string& e) { return unexpected("failed to stage file: " + e); };
  const fs::path dir = temp_dir() / "marnox-clipboard";
  auto dest = downloads::last_component_in(dir, a.name, "clipboard-file");
  if (!dest) return fail(dest.error());
  if (auto d = ensure_staging_dir(dir); !d) return unexpected(std::move(d.error()));
  // Created afresh beside the old one and renamed over it: a link planted under the name
  // is replaced, never followed.
  auto file = downloads::PendingFile::create(*dest);
  if (!file) return fail(file.error().cause);
  if (auto m = file->set_mode(0600); !m) return fail(m.error().cause);
  if (auto w = file->write(bytes->bytes); !w) return fail(w.error().cause);
  if (auto c = file->commit(); !c) return fail(c.error().cause);
  return dest->string();
}

// Writes the pasted bytes to a file of this client's staging folder and answers its path.
Task<Expected<std::string>> stage_clipboard_file(CallContext&, const StageArgs& a) { co_return stage(a); }

Expected<Unit> save(const SaveArgs& a) {
  auto bytes = base64_payload(a.data_base64);
  if (!bytes) return unexpected(std::move(bytes.error()));
  auto fail = [&](const std::string& e) { return unexpected(fmt::format("failed to write {}: {}", a.path, e)); };
  auto file = downloads::PendingFile::create(fs::path(a.path));
  if (!file) return fail(file.error().cause);
  if (auto w = file->write(bytes->bytes); !w) return fail(w.error().cause);
  if (auto c = file->commit(); !c) return fail(c.error().cause);
  return Unit{};
}

// Writes the bytes to the path given, on this computer.
Task<Status<>> save_file_to_disk(CallContext&, const SaveArgs& a) { co_return save(a); }

const CommandRow kRows[] = {
    // The UUID reader's own text is the whole failure of a project id; nothing is sent then.
    forward<client::ListProjectFiles, &bare_id_fault>("list_project_files"),
    forward<client::WatchProjectFiles, &bare_id_fault>("watch_project_files"),
    forward<client::UnwatchProjectFiles, &bare_id_fault>("unwatch_project_files"),
    forward<client::ReadProjectFile, &bare_id_fault>("read_project_file"),
    forward<client::ReadProjectFileBinary, &bare_id_fault>("read_project_file_binary"),
    forward<client::WriteProjectFile, &bare_id_fault>("write_project_file"),
    forward<client::CreateProjectFile, &bare_id_fault>("create_project_file"),
    forward<client::CreateProjectDirectory, &bare_id_fault>("create_project_directory"),
    forward<client::MoveProjectEntry, &bare_id_fault>("move_project_entry"),
    forward<client::CopyProjectEntry, &bare_id_fault>("copy_project_entry"),
    forward<client::DeleteProjectEntry, &bare_id_fault>("delete_project_entry"),
    forward<ProjectUpload, &bare_id_fault>("upload_project_file"),
    forward<HostUpload, &bare_id_fault>("upload_host_file"),
    // Not forwarding rows: a download is written to a local file.
    command<&to_downloads<ToDownloadsArgs, &project_chunk>, &bare_id_fault>("download_project_file_to_downloads"),
    command<&to_path<ToPathArgs, &project_chunk>, &bare_id_fault>("download_project_file_to_path"),
    command<&stage_clipboard_file>("stage_clipboard_file"),
    command<&save_file_to_disk>("save_file_to_disk"),
};

}  // namespace

std::span<const CommandRow> file_rows() { return kRows; }

std::span<const CommandRow> commands() {
  static const std::vector<CommandRow> rows = [] {
    std::vector<CommandRow> all;
    for (auto part : {project_rows(), project_data_rows(), fs_rows(), file_rows()}) all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return rows;
}

}  // namespace marnox::app::files
