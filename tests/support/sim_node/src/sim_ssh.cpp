#include "marnox/testsupport/sim_ssh.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <chrono>
#include "sim_request.hpp"
#include "sim_store.hpp"

namespace marnox::testsupport {

namespace json = boost::json;
namespace server = protocol::server;
using protocol::ServerMessage;
using protocol::SshConnection;
using protocol::SshCredential;
using protocol::Uuid;

namespace {

using sim::str;
using sim::uuid;
using sim::record;

Uuid random_id() {
  Uuid u;
  gnutls_rnd(GNUTLS_RND_NONCE, u.bytes.data(), u.bytes.size());
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0f) | 0x40);
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3f) | 0x80);
  return u;
}

protocol::UtcTime now() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return protocol::UtcTime::from_unix_seconds(s.count());
}

// Every "method" and "state" tag written as the index of its variant.
void number_tags(json::value& v) {
  static const std::vector<std::string> methods = {"agent", "key_file", "key_stored", "password", "saved_key",
                                                   "saved_password"};
  static const std::vector<std::string> states = {"off", "beta", "rollout", "on"};
  if (v.is_array()) {
    for (auto& e : v.as_array()) number_tags(e);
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
  for (auto& m : o) number_tags(m.value());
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
  number_tags(v);
  return json::serialize(sim::array_form(v.as_object()));
}

bool SimSsh::answer(const std::string& type, const json::object& o, std::vector<SimFrame>& out) {
  static const std::vector<std::string> handled = {
      "list_ssh_connections", "save_ssh_connection", "delete_ssh_connection", "connect_ssh",
      "install_ssh_key",      "list_ssh_credentials", "save_ssh_credential",  "delete_ssh_credential",
      "move_ssh_secret_to_vault", "set_cluster_feature_config"};
  if (std::find(handled.begin(), handled.end(), type) == handled.end()) return false;
  const std::string node = node_of(o);
  std::optional<ServerMessage> reply;
  auto error = [&](std::string message) { reply = ServerMessage(server::SshError{node, std::move(message)}); };
  {
    std::lock_guard lk(mu_);
    SimSshSecrets secrets{type, {}};
    for (const char* key : {"password", "passphrase", "private_key", "secret"})
      if (auto s = str(o, key)) secrets.values[key] = *s;
    if (!secrets.values.empty()) secrets_.push_back(secrets);

    auto find_connection = [&](const Uuid& id) { return sim::store(connections_).find(id); };
    if (type == "list_ssh_connections") {
      reply = ServerMessage(server::SshConnections{node, connections_});
    } else if (type == "list_ssh_credentials") {
      reply = ServerMessage(server::SshCredentials{node, credentials_});
    } else if (type == "save_ssh_connection") {
      auto c = record<SshConnection>(o, "connection");
      if (!c) {
        error("invalid connection");
      } else {
        // The node keeps the secret and reports only that it holds one.
        if (auto* p = std::get_if<protocol::SshAuthPassword>(&c->auth); p && secrets.values.count("password"))
          p->password_set = true;
        if (auto* k = std::get_if<protocol::SshAuthKeyStored>(&c->auth); k && secrets.values.count("private_key"))
          k->key_set = true;
        sim::store(connections_).replace_last(*c);
        reply = ServerMessage(server::SshConnectionSaved{node, *c});
      }
    } else if (type == "save_ssh_credential") {
      auto c = record<SshCredential>(o, "credential");
      if (!c) {
        error("invalid credential");
      } else {
        if (secrets.values.count("passphrase")) c->passphrase_set = true;
        sim::store(credentials_).replace_last(*c);
        reply = ServerMessage(server::SshCredentialSaved{node, *c});
      }
    } else if (type == "set_cluster_feature_config") {
      const auto* ea = o.if_contains("early_access");
      cluster_.early_access = ea && ea->is_bool() && ea->as_bool();
      cluster_.overrides.clear();
      if (const auto* ov = o.if_contains("overrides"); ov && ov->is_object())
        for (const auto& m : ov->as_object())
          if (m.value().is_bool()) cluster_.overrides[std::string(m.key())] = m.value().as_bool();
      cluster_.updated_at = now().unix_seconds;
      resolve_flags();
      reply = ServerMessage(server::FeatureFlags{flags_, cluster_});
    } else {
      auto id = uuid(o, "id");
      if (!id) {
        error("invalid id");
      } else if (type == "delete_ssh_connection") {
        if (!find_connection(*id)) error("no such connection " + id->to_string());
        else {
          sim::store(connections_).erase(*id);
          reply = ServerMessage(server::SshConnectionDeleted{node, *id});
        }
      } else if (type == "delete_ssh_credential") {
        if (!sim::store(credentials_).erase(*id)) error("no such credential " + id->to_string());
        else reply = ServerMessage(server::SshCredentialDeleted{node, *id});
      } else if (!find_connection(*id)) {
        error("no such connection " + id->to_string());
      } else if (type == "connect_ssh") {
        if (connect_failure_)
          reply = ServerMessage(server::SshConnectFailed{node, *id, connect_failure_->reason, connect_failure_->detail,
                                                         connect_failure_->public_key, connect_failure_->fingerprint});
        else
          reply = ServerMessage(server::SshConnected{node, *id, random_id()});
      } else if (type == "install_ssh_key") {
        reply = ServerMessage(server::SshKeyInstalled{node, *id});
      } else {  // move_ssh_secret_to_vault
        SshConnection& c = *find_connection(*id);
        SshCredential cred;
        cred.id = random_id();
        cred.node_id = c.node_id;
        cred.name = str(o, "name").value_or("");
        cred.created_at = now();
        cred.updated_at = cred.created_at;
        if (std::holds_alternative<protocol::SshAuthPassword>(c.auth)) {
          cred.kind = protocol::SshCredentialKind::Password;
          c.auth = protocol::SshAuthSavedPassword{cred.id};
        } else {
          cred.kind = protocol::SshCredentialKind::Key;
          c.auth = protocol::SshAuthSavedKey{cred.id};
        }
        c.updated_at = cred.created_at;
        credentials_.push_back(cred);
        reply = ServerMessage(server::SshSecretMovedToVault{node, c, cred, false});
      }
    }
  }
  out.push_back(SimFrame{false, text_of(*reply)});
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
