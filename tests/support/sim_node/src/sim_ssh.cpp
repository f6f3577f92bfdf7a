#include "marnox/testsupport/sim_ssh.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <chrono>
#include "sim_answer.hpp"
#include "sim_request.hpp"
#include "marnox/testsupport/sim_store.hpp"

namespace marnox::testsupport {

using namespace sim::names;
using protocol::SshConnection;
using protocol::SshCredential;

namespace {

using sim::str;
using sim::uuid;

Uuid random_id() {
  Uuid u;
  gnutls_rnd(GNUTLS_RND_NONCE, u.bytes.data(), u.bytes.size());
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0f) | 0x40);
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3f) | 0x80);
  return u;
}

protocol::UtcTime now_s() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return protocol::UtcTime::from_unix_seconds(s.count());
}

// Every "method" and "state" tag written as the index of its variant.
void number_ssh_tags(json::value& v) {
  static const std::vector<std::string> methods = {"agent", "key_file", "key_stored", "password", "saved_key",
                                                   "saved_password"};
  static const std::vector<std::string> states = {"off", "beta", "rollout", "on"};
  if (v.is_array()) {
    for (auto& e : v.as_array()) number_ssh_tags(e);
    return;
  }
  if (!v.is_object()) return;
  auto& o = v.as_object();
  for (auto [key, names] : {std::pair{"method", &methods}, std::pair{"state", &states}}) {
    if (auto* t = o.if_contains(key); t && t->is_string()) {
      auto it = std::find(names->begin(), names->end(), std::string(t->get_string()));
      if (it != names->end()) *t = static_cast<std::uint64_t>(it - names->begin());
    }
  }
  for (auto& m : o) number_ssh_tags(m.value());
}

}  // namespace

SimSsh::SimSsh(std::string node_id) : node_id_(std::move(node_id)) {
  flags_ = {
      {"terminal_tabs", true, protocol::FeatureSource::Default, std::nullopt},
      {"ssh_vault", false, protocol::FeatureSource::Remote, protocol::RemoteFlagState{protocol::RemoteFlagBeta{}}},
      {"new_editor", false, protocol::FeatureSource::Remote,
       protocol::RemoteFlagState{protocol::RemoteFlagRollout{25}}},
  };
}

std::string SimSsh::node_of(const json::object& request) const {
  auto n = str(request, "node_id");
  return n ? *n : node_id_;
}

std::string SimSsh::text_of(const ServerMessage& m) {
  bool array_form = false;
  {
    std::lock_guard lk(mu_);
    array_form = array_form_;
  }
  const std::string text = protocol::server_message_text(m);
  if (!array_form) return text;
  json::value v = json::parse(text);
  number_ssh_tags(v);
  return json::serialize(sim::array_form(v.as_object()));
}

// One request's answer, under the domain's mutex. The node it names and the secrets it
// carried are read from the request as it came: the answer names the node as asked, and
// the secrets are kept as sent.
struct SimSsh::Answers : sim::Reply {
  SimSsh& d;
  std::string node;
  const SimSshSecrets& secrets;

  void error(std::string message) { send(server::SshError{node, std::move(message)}); }
  void undecoded(std::string_view type, const protocol::DecodeError& e) { error(sim::unreadable_text(type, e)); }
  void invalid_connection() { error("invalid connection"); }
  void invalid_credential() { error("invalid credential"); }
  void invalid_id() { error("invalid id"); }

  void list_ssh_connections(const client::ListSshConnections&) { send(server::SshConnections{node, d.connections_}); }
  void list_ssh_credentials(const client::ListSshCredentials&) { send(server::SshCredentials{node, d.credentials_}); }
  void save_ssh_connection(const client::SaveSshConnection& m) {
    SshConnection c = m.connection;
    // The node keeps the secret and reports only that it holds one.
    if (auto* p = std::get_if<protocol::SshAuthPassword>(&c.auth); p && secrets.values.count("password"))
      p->password_set = true;
    if (auto* k = std::get_if<protocol::SshAuthKeyStored>(&c.auth); k && secrets.values.count("private_key"))
      k->key_set = true;
    sim::store(d.connections_).replace_last(c);
    send(server::SshConnectionSaved{node, c});
  }
  void save_ssh_credential(const client::SaveSshCredential& m) {
    SshCredential c = m.credential;
    if (secrets.values.count("passphrase")) c.passphrase_set = true;
    sim::store(d.credentials_).replace_last(c);
    send(server::SshCredentialSaved{node, c});
  }
  void set_cluster_feature_config(const client::SetClusterFeatureConfig& m) {
    d.cluster_.early_access = m.early_access;
    d.cluster_.overrides = {m.overrides.begin(), m.overrides.end()};
    d.cluster_.updated_at = now_s().unix_seconds;
    d.resolve_flags();
    send(server::FeatureFlags{d.flags_, d.cluster_});
  }
  void delete_ssh_connection(const client::DeleteSshConnection& m) {
    if (!sim::store(d.connections_).erase(m.id)) return error("no such connection " + m.id.to_string());
    send(server::SshConnectionDeleted{node, m.id});
  }
  void delete_ssh_credential(const client::DeleteSshCredential& m) {
    if (!sim::store(d.credentials_).erase(m.id)) return error("no such credential " + m.id.to_string());
    send(server::SshCredentialDeleted{node, m.id});
  }
  // The connection a request names; none (and the node's refusal sent) when there is none.
  SshConnection* connection(const Uuid& id) {
    SshConnection* c = sim::store(d.connections_).find(id);
    if (!c) error("no such connection " + id.to_string());
    return c;
  }
  void connect_ssh(const client::ConnectSsh& m) {
    if (!connection(m.id)) return;
    if (const auto& f = d.connect_failure_)
      send(server::SshConnectFailed{node, m.id, f->reason, f->detail, f->public_key, f->fingerprint});
    else
      send(server::SshConnected{node, m.id, random_id()});
  }
  void install_ssh_key(const client::InstallSshKey& m) {
    if (connection(m.id)) send(server::SshKeyInstalled{node, m.id});
  }
  void move_ssh_secret_to_vault(const client::MoveSshSecretToVault& m) {
    SshConnection* c = connection(m.id);
    if (!c) return;
    SshCredential cred;
    cred.id = random_id();
    cred.node_id = c->node_id;
    cred.name = m.name;
    cred.created_at = now_s();
    cred.updated_at = cred.created_at;
    if (std::holds_alternative<protocol::SshAuthPassword>(c->auth)) {
      cred.kind = protocol::SshCredentialKind::Password;
      c->auth = protocol::SshAuthSavedPassword{cred.id};
    } else {
      cred.kind = protocol::SshCredentialKind::Key;
      c->auth = protocol::SshAuthSavedKey{cred.id};
    }
    c->updated_at = cred.created_at;
    d.credentials_.push_back(cred);
    send(server::SshSecretMovedToVault{node, *c, cred, false});
  }
};

bool SimSsh::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const sim::AnswerTable<Answers> kRows{
      sim::answer<&Answers::list_ssh_connections>(),
      sim::answer<&Answers::save_ssh_connection>().unreadable(&Answers::invalid_connection),
      sim::answer<&Answers::delete_ssh_connection>().unreadable(&Answers::invalid_id),
      sim::answer<&Answers::connect_ssh>().unreadable(&Answers::invalid_id),
      sim::answer<&Answers::install_ssh_key>().unreadable(&Answers::invalid_id),
      sim::answer<&Answers::list_ssh_credentials>(),
      sim::answer<&Answers::save_ssh_credential>().unreadable(&Answers::invalid_credential),
      sim::answer<&Answers::delete_ssh_credential>().unreadable(&Answers::invalid_id),
      sim::answer<&Answers::move_ssh_secret_to_vault>().unreadable(&Answers::invalid_id),
      sim::answer<&Answers::set_cluster_feature_config>(),
  };
  if (!kRows.takes(type)) return false;
  SimSshSecrets secrets{type, {}};
  for (const char* key : {"password", "passphrase", "private_key", "secret"})
    if (auto s = str(o, key)) secrets.values[key] = *s;
  Answers a{{}, *this, node_of(o), secrets};
  {
    std::lock_guard lk(mu_);
    if (!secrets.values.empty()) secrets_.push_back(secrets);
    kRows.answer(a, type, o);
  }
  if (a.reply) out.push_back(SimFrame{false, text_of(*a.reply)});
  return true;
}

// The cluster's overrides win; early access turns beta flags on.
void SimSsh::resolve_flags() {
  for (auto& f : flags_) {
    if (auto it = cluster_.overrides.find(f.id); it != cluster_.overrides.end()) {
      f.enabled = it->second;
      f.source = protocol::FeatureSource::Cluster;
    } else if (cluster_.early_access && f.remote && std::holds_alternative<protocol::RemoteFlagBeta>(*f.remote)) {
      f.enabled = true;
      f.source = protocol::FeatureSource::EarlyAccess;
    }
  }
}

std::vector<SshConnection> SimSsh::connections() { return sim::locked_copy(mu_, connections_); }
std::vector<SshCredential> SimSsh::credentials() { return sim::locked_copy(mu_, credentials_); }
void SimSsh::add(SshConnection c) {
  std::lock_guard lk(mu_);
  connections_.push_back(std::move(c));
}
void SimSsh::add(SshCredential c) {
  std::lock_guard lk(mu_);
  credentials_.push_back(std::move(c));
}
std::vector<SimSshSecrets> SimSsh::secrets_received() { return sim::locked_copy(mu_, secrets_); }
protocol::ClusterFeatureConfig SimSsh::cluster() { return sim::locked_copy(mu_, cluster_); }
void SimSsh::set_flags(std::vector<protocol::ResolvedFeature> flags) { sim::locked_set(mu_, flags_, std::move(flags)); }
void SimSsh::set_connect_failure(std::optional<ConnectFailure> f) { sim::locked_set(mu_, connect_failure_, std::move(f)); }
void SimSsh::set_array_form(bool on) { sim::locked_set(mu_, array_form_, on); }

std::string SimSsh::feature_flags_text() {
  ServerMessage m;
  {
    std::lock_guard lk(mu_);
    m = ServerMessage(server::FeatureFlags{flags_, cluster_});
  }
  return text_of(m);
}

}  // namespace marnox::testsupport
