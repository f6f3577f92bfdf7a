// A client installer streamed over the node link: the request arms the one pending
// download, and the event loop hands every chunk here in arrival order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <fmt/format.h>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/client_artifacts.hpp"
#include "marnox/app/node_dispatch.hpp"
#include "marnox/app/link.hpp"
#include "marnox/app/state.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/util/files.hpp"

namespace fs = std::filesystem;
namespace json = boost::json;

namespace marnox::app::client_artifacts {

namespace {

std::string os_text(int err) { return util::files::os_error_text(err); }
std::string display(const fs::path& p) { return base::utf8::to_valid(p.native()); }

bool same_kind(protocol::ClientArtifactKind k, protocol::RemoteArtifactKind r) {
  switch (k) {
    case protocol::ClientArtifactKind::Cli: return r == protocol::RemoteArtifactKind::Cli;
    case protocol::ClientArtifactKind::AppInstaller: return r == protocol::RemoteArtifactKind::AppInstaller;
    case protocol::ClientArtifactKind::AndroidApk: return r == protocol::RemoteArtifactKind::AndroidApk;
  }
  return false;
}

// Appends (or, at offset 0, writes afresh) one chunk to the partial file. The last one is on
// disk before it returns: the file is renamed to its final name next, which may replace a
// finished file, and a crash must not leave a cut or empty one there.
// Other programs write the artefact folder (the user's downloads) too: at offset 0 whatever
// has the partial name is replaced by a new file, and a link found there later is refused.
Status<> write_chunk(const fs::path& partial, std::uint64_t offset, std::span<const std::uint8_t> data, bool last) {
  const int fd = offset == 0 ? util::files::create_replacing(partial, 0666)
                             : ::open(partial.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return unexpected(fmt::format("open {} failed: {}", display(partial), os_text(errno)));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return unexpected(fmt::format("write chunk failed: {}", os_text(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  if (last && ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return unexpected(fmt::format("write chunk failed: {}", os_text(err)));
  }
  if (::close(fd) != 0) return unexpected(fmt::format("write chunk failed: {}", os_text(errno)));
  return Unit{};
}

}  // namespace

PendingSlot& pending_artifact_download(const AppState& state) { return state.room<PendingSlot>(); }

ChunkOutcome apply_artifact_chunk(std::shared_ptr<PendingArtifactDownload>& slot, const fs::path& dir,
                                  const protocol::server::ClientArtifactChunk& chunk) {
  if (!slot) return NotPending{};
  PendingArtifactDownload& p = *slot;
  const protocol::RemoteArtifact& a = p.verified.artifact;
  // The offer's name passed artifact_path when the download was armed.
  const auto final_path = artifact_path(dir, a.filename);
  fs::path partial;
  if (final_path) {
    partial = *final_path;
    partial += ".partial";
  }
  auto fail = [&](std::string text) -> ChunkOutcome {
    std::error_code ec;
    if (final_path) fs::remove(partial, ec);
    slot.reset();
    return Failed{std::move(text)};
  };

  if (!same_kind(chunk.kind, a.kind) || chunk.platform != a.platform || chunk.filename != a.filename ||
      chunk.sha256 != a.sha256 || chunk.total_size != a.size)
    return fail(fmt::format("Update rejected: the daemon streamed a different artifact than the signed {}", a.filename));
  if (chunk.offset != p.received)
    return fail(fmt::format("Update rejected: {} chunk at offset {} where {} was expected", a.filename, chunk.offset,
                            p.received));
  const std::uint64_t len = chunk.data.bytes.size();
  const std::uint64_t end = chunk.offset + len;
  if (end < chunk.offset || end > a.size)
    return fail(fmt::format("Update rejected: {} is larger than its signed size of {} bytes", a.filename, a.size));
  if (chunk.last && end != a.size)
    return fail(fmt::format("Update rejected: {} ended at {} of its signed {} bytes", a.filename, end, a.size));
  if (!final_path) return fail(final_path.error());
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(fmt::format("create dir {} failed: {}", display(dir), os_text(ec.value())));
  if (auto w = write_chunk(partial, chunk.offset, chunk.data.bytes, chunk.last); !w) return fail(w.error());
  p.hasher.update(chunk.data.bytes);
  p.received += len;
  if (!chunk.last) return Progress{p.received, a.size};

  if (p.hasher.finish_hex() != a.sha256)
    return fail(fmt::format("Update rejected: {} does not match its signed SHA-256 - download it again", a.filename));
  // The file itself, not a link put in its place since the last write: that would be
  // moved to the final name below.
  struct stat st {};
  if (::lstat(partial.c_str(), &st) != 0)
    return fail(fmt::format("stat {} failed: {}", display(partial), os_text(errno)));
  if (S_ISLNK(st.st_mode)) return fail(fmt::format("stat {} failed: {}", display(partial), os_text(ELOOP)));
  if (static_cast<std::uint64_t>(st.st_size) != a.size)
    return fail(fmt::format("Update rejected: {} is {} bytes on disk, not its signed {} bytes", a.filename,
                            static_cast<std::uint64_t>(st.st_size), a.size));
  if (::rename(partial.c_str(), final_path->c_str()) != 0)
    return fail(fmt::format("rename to final path failed: {}", os_text(errno)));
  slot.reset();
  return Complete{display(*final_path)};
}

namespace {

Task<ws::ArtifactOutcome> receive_chunk(std::shared_ptr<AppState> state,
                                        const protocol::server::ClientArtifactChunk& chunk) {
  auto locked = co_await pending_artifact_download(*state).lock();
  if (!*locked) co_return NotPending{};
  ChunkOutcome outcome;
  auto dir = resolve_artifact_dir();
  if (!dir) {
    locked->reset();
    outcome = Failed{dir.error()};
  } else {
    outcome = apply_artifact_chunk(*locked, *dir, chunk);
  }
  locked.guard.release();
  co_return outcome;
}

Task<void> abandon_pending(std::shared_ptr<AppState> state, protocol::ClientArtifactKind kind,
                           const std::string& platform) {
  auto locked = co_await pending_artifact_download(*state).lock();
  if (*locked && same_kind(kind, (*locked)->verified.artifact.kind) &&
      (*locked)->verified.artifact.platform == platform)
    locked->reset();  // the partial file stays for whoever looks at it
}

}  // namespace

void install_stream_hooks() { ws::set_artifact_hooks({&receive_chunk, &abandon_pending}); }

Task<Status<>> download_over_link(std::shared_ptr<AppState> state, const protocol::ClientArtifactInfo& artifact) {
  auto place = place_offered_artifact(artifact);
  if (!place) co_return unexpected(place.error());

  {
    // The download this one replaces gives up its file name first, so a new request for
    // the same file does not wait for itself.
    auto locked = co_await pending_artifact_download(*state).lock();
    locked->reset();
  }
  auto name_task = downloads::lock_file_name(place->final_path);
  auto name = co_await std::move(name_task);
  if (auto done = verified_path(place->final_path, artifact.sha256, artifact.size)) {
    json::object o{{"kind", protocol::to_json_value(artifact.kind)},
                   {"sha256", artifact.sha256},
                   {"filename", artifact.filename},
                   {"path", *done}};
    state->emit_json("kolm:client-artifact", ws::sorted_json(o));
    co_return Unit{};
  }
  const util::release_signing::VerifiedArtifact armed = place->verified;
  {
    auto pending = std::make_shared<PendingArtifactDownload>();
    pending->verified = std::move(place->verified);
    pending->file_name = std::move(name);
    auto locked = co_await pending_artifact_download(*state).lock();
    *locked = std::move(pending);
  }
  const protocol::ClientMessage msg{protocol::client::DownloadClientArtifact{artifact.kind, artifact.platform}};
  auto send_task = ws::send(*state, msg);
  auto sent = co_await std::move(send_task);
  if (!sent) {
    auto locked = co_await pending_artifact_download(*state).lock();
    if (*locked && (*locked)->verified == armed) locked->reset();
    co_return unexpected(sent.error());
  }
  co_return Unit{};
}

}  // namespace marnox::app::client_artifacts
