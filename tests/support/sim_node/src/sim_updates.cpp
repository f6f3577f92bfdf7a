// The simulated node's side of updates, administration and client installers.
#include "marnox/testsupport/sim_updates.hpp"

#include <algorithm>
#include <cctype>

#include "marnox/protocol/cluster.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "sim_answer.hpp"
#include "sim_locked.hpp"
#include "sim_request.hpp"

namespace marnox::testsupport {

using namespace sim::names;

namespace {

std::string kind_text(protocol::ClientArtifactKind k) {
  auto v = protocol::to_json_value(k);
  return v.is_string() ? std::string(v.as_string()) : std::string();
}

std::optional<std::string> header(const std::string& head, const std::string& name) {
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    auto next = head.find("\r\n", pos + 2);
    auto line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string key = line.substr(0, colon);
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      if (key == name) {
        std::string v = line.substr(colon + 1);
        v.erase(0, v.find_first_not_of(' '));
        return v;
      }
    }
    pos = next;
  }
  return std::nullopt;
}

}  // namespace

SimUpdates::SimUpdates() = default;

void SimUpdates::offer(protocol::ClientArtifactInfo info, std::string bytes) {
  std::lock_guard lk(mu_);
  bytes_[kind_text(info.kind) + "/" + info.platform] = std::move(bytes);
  offered_.push_back(std::move(info));
}
void SimUpdates::set_stream_plan(StreamPlan plan) { sim::locked_set(mu_, stream_, std::move(plan)); }
void SimUpdates::set_http_plan(HttpPlan plan) { sim::locked_set(mu_, http_, std::move(plan)); }
void SimUpdates::set_ack(bool ok, std::string message) {
  std::lock_guard lk(mu_);
  ack_ok_ = ok;
  ack_message_ = std::move(message);
}
protocol::RemoteUpdateSettings SimUpdates::settings() { return sim::locked_copy(mu_, settings_); }
std::vector<HttpRequestSeen> SimUpdates::http_requests() { return sim::locked_copy(mu_, http_seen_); }

// One request's answers, under the domain's mutex.
struct SimUpdates::Answers : sim::Frames {
  SimUpdates& d;

  void get_remote_update_settings(const client::GetRemoteUpdateSettings&) {
    send(server::RemoteUpdateSettings{d.settings_});
  }
  void set_remote_update_settings(const client::SetRemoteUpdateSettings& m) { d.settings_ = m.settings; }
  void daemon_self_update_from_url(const client::DaemonSelfUpdateFromUrl&) {
    send(server::DaemonUpdateAck{std::string("node-1"), d.ack_ok_, d.ack_message_});
  }
  void relay_daemon_self_update_from_url(const client::RelayDaemonSelfUpdateFromUrl& m) {
    send(server::DaemonUpdateAck{m.target_node_id, d.ack_ok_, d.ack_message_});
  }
  void cluster_self_update_from_url(const client::ClusterSelfUpdateFromUrl&) {
    send(server::DaemonUpdateAck{std::nullopt, d.ack_ok_, d.ack_message_});
  }
  void relay_daemon_restart(const client::RelayDaemonRestart& m) {
    send(server::DaemonRestartAck{m.target_node_id, d.ack_ok_, d.ack_message_});
  }
  void relay_enable_tls(const client::RelayEnableTls& m) {
    send(server::TlsSetupAck{m.target_node_id, d.ack_ok_, d.ack_message_});
  }
  void relay_tunnel_enable(const client::RelayTunnelEnable&) { send(server::TunnelSetupAck{d.ack_ok_, d.ack_message_}); }
  void list_client_artifacts(const client::ListClientArtifacts&) { send(server::ClientArtifactList{d.offered_}); }

  void download_client_artifact(const client::DownloadClientArtifact& m) {
    const std::string key = kind_text(m.kind) + "/" + m.platform;
    auto it = std::find_if(d.offered_.begin(), d.offered_.end(),
                           [&](const auto& a) { return kind_text(a.kind) + "/" + a.platform == key; });
    if (d.stream_.fault == StreamFault::Silence) return;
    if (it == d.offered_.end() || d.stream_.fault == StreamFault::Error) {
      server::ClientArtifactError e;
      e.kind = it == d.offered_.end() ? protocol::ClientArtifactKind::AppInstaller : it->kind;
      e.platform = d.stream_.error_platform.value_or(m.platform);
      e.message = d.stream_.error_message;
      return send(e);
    }
    const protocol::ClientArtifactInfo& a = *it;
    std::string bytes = d.bytes_[key];
    if (d.stream_.fault == StreamFault::WrongBytes && !bytes.empty()) bytes[0] = static_cast<char>(bytes[0] ^ 1);
    if (d.stream_.fault == StreamFault::TooLong) bytes.push_back('!');
    const std::size_t step = std::max<std::size_t>(1, d.stream_.chunk);
    std::vector<server::ClientArtifactChunk> chunks;
    for (std::size_t off = 0; off < bytes.size() || off == 0; off += step) {
      server::ClientArtifactChunk c;
      c.kind = a.kind;
      c.platform = a.platform;
      c.version = a.version;
      c.sha256 = a.sha256;
      c.filename = d.stream_.fault == StreamFault::OtherArtifact ? "other-" + a.filename : a.filename;
      c.total_size = a.size;
      c.offset = off;
      const std::string part = bytes.substr(off, step);
      c.data.bytes.assign(part.begin(), part.end());
      c.last = off + step >= bytes.size();
      chunks.push_back(std::move(c));
      if (bytes.empty()) break;
    }
    if (d.stream_.fault == StreamFault::Gap && chunks.size() > 1) chunks.erase(chunks.begin() + 1);
    if (d.stream_.fault == StreamFault::Overlap && chunks.size() > 1) chunks.insert(chunks.begin() + 1, chunks[1]);
    if (d.stream_.fault == StreamFault::EarlyLast) chunks.front().last = true;
    for (const auto& c : chunks) send(c);
  }
};

bool SimUpdates::answer(const std::string& type, const json::object& request, std::vector<SimFrame>& out) {
  using A = Answers;
  static const sim::AnswerTable<A> kRows{
      sim::answer<&A::get_remote_update_settings>(),
      sim::answer<&A::set_remote_update_settings>(),
      sim::answer<&A::daemon_self_update_from_url>(),
      sim::answer<&A::relay_daemon_self_update_from_url>(),
      sim::answer<&A::cluster_self_update_from_url>(),
      sim::answer<&A::relay_daemon_restart>(),
      sim::answer<&A::relay_enable_tls>(),
      sim::answer<&A::relay_tunnel_enable>(),
      sim::answer<&A::list_client_artifacts>(),
      sim::answer<&A::download_client_artifact>(),
  };
  std::lock_guard lk(mu_);
  Answers a{{out}, *this};
  return kRows.answer(a, type, request);
}

void SimUpdates::serve_http(const std::string& path, const std::string& head,
                            const std::function<bool(const std::string&)>& write) {
  std::string body;
  HttpPlan plan;
  std::optional<std::string> range;
  {
    std::lock_guard lk(mu_);
    range = header(head, "range");
    http_seen_.push_back({path, header(head, "authorization"), range});
    plan = http_;
    auto it = bytes_.find(path.substr(std::string("/clients/").size()));
    if (it == bytes_.end() && !plan.status) plan.status = 404;
    if (it != bytes_.end()) body = it->second;
  }
  if (plan.redirect_to) {
    write("HTTP/1.1 302 Found\r\nLocation: " + *plan.redirect_to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (plan.status) {
    write("HTTP/1.1 " + std::to_string(*plan.status) + " Refused\r\nContent-Length: " +
          std::to_string(plan.error_body.size()) + "\r\nConnection: close\r\n\r\n" + plan.error_body);
    return;
  }
  std::size_t from = 0;
  if (range && plan.honour_range && range->starts_with("bytes=")) from = std::stoull(range->substr(6));
  if (plan.extra_byte) body.push_back('!');
  if (plan.wrong_last_byte && !body.empty()) body.back() = static_cast<char>(body.back() ^ 0x5a);
  from = std::min(from, body.size());
  const std::string part = body.substr(from);
  std::string status = from > 0 ? "206 Partial Content" : "200 OK";
  std::string headers = "HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\n";
  if (!plan.no_length) headers += "Content-Length: " + std::to_string(part.size()) + "\r\n";
  headers += "Connection: close\r\n\r\n";
  if (plan.cut_after && *plan.cut_after < part.size()) {
    write(headers + part.substr(0, *plan.cut_after));
    return;  // the connection closes short of the promised length, or of the file
  }
  write(headers + part);
}

}  // namespace marnox::testsupport
