// The cloud commands: the OAuth 2.0 sign-in with PKCE (S256) as a public client, the proxy
// through which the user interface calls the cloud API with the stored bearer token, and
// the usage reports. They never use the node link and keep their state only in the account
// file. Nothing here is logged: the token, the code and the verifier stay out of every log.
#include "marnox/protocol/codec_impl.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "marnox/app/cloud.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/util/http.hpp"

namespace marnox::app::cloud {
namespace {

namespace json = boost::json;
namespace http = util::http;
using namespace std::chrono_literals;

struct OAuthStart {
  std::string code_challenge;
  std::string state;
};
MARNOX_RECORD(OAuthStart, "OAuthStart",
              field<&OAuthStart::code_challenge>(),
              field<&OAuthStart::state>(Masked));

struct CloudResponse {
  std::uint16_t status = 0;
  protocol::JsonValue body;
};
MARNOX_RECORD(CloudResponse, "CloudResponse",
              field<&CloudResponse::status>(),
              field<&CloudResponse::body>());

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// URL-safe Base64 without padding (RFC 4648 section 5).
std::string base64url(const std::uint8_t* data, std::size_t n) {
  std::string s = protocol::base64_field::encode({data, n});
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (auto& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return s;
}

// Two fresh version-4 UUIDs, the first then the second, from the system's random source.
Expected<std::string> random_token() {
  std::array<std::uint8_t, 32> b{};
  if (gnutls_rnd(GNUTLS_RND_RANDOM, b.data(), b.size()) != 0)
    return unexpected(std::string("system random number generator failed"));
  for (std::size_t u : {0u, 16u}) {
    b[u + 6] = static_cast<std::uint8_t>((b[u + 6] & 0x0f) | 0x40);
    b[u + 8] = static_cast<std::uint8_t>((b[u + 8] & 0x3f) | 0x80);
  }
  return base64url(b.data(), b.size());
}

std::string s256(std::string_view verifier) {
  std::array<std::uint8_t, 32> d{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, verifier.data(), verifier.size(), d.data());
  return base64url(d.data(), d.size());
}

bool is_code_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string trim_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The HTTP client's text for a body that is not JSON.
std::optional<std::string> parse_body(const std::string& text, json::value& out) {
  boost::system::error_code ec;
  out = json::parse(text, ec);
  if (ec) return "error decoding response body: " + ec.message();
  return std::nullopt;
}

// ---- sign-in --------------------------------------------------------------------------------

struct BeginArgs {
  std::string client;
};
MARNOX_RECORD(BeginArgs, "BeginArgs", field<&BeginArgs::client>());

// Not a forwarding row, like every command here: the verifier and state are drawn and kept
// in the account file.
Expected<OAuthStart> cloud_begin_oauth(CallContext&, const BeginArgs& a) {
  if (a.client != "marnox" && a.client != "kolm") return unexpected(std::string("unsupported OAuth client"));
  auto verifier = random_token();
  if (!verifier) return unexpected(verifier.error());
  auto state = random_token();
  if (!state) return unexpected(state.error());
  OAuthStart start{s256(*verifier), *state};
  auto saved = update_account([&](AccountFile& acc) {
    acc.pending_oauth = PendingOAuth{a.client, *verifier, *state, now_seconds()};
    return true;
  });
  if (!saved) return unexpected(saved.error());
  return start;
}

struct ExchangeArgs {
  std::string code;
  std::string state;
};
MARNOX_RECORD(ExchangeArgs, "ExchangeArgs",
              field<&ExchangeArgs::code>(Masked),
              field<&ExchangeArgs::state>());

// Checks the code and the pending sign-in, trades them for a token over HTTP and keeps it.
Task<Status<>> cloud_exchange_oauth_code(CallContext&, const ExchangeArgs& a) {
  if (a.code.size() != 43 || !std::all_of(a.code.begin(), a.code.end(), [](char c) { return is_code_char(c); }))
    co_return unexpected(std::string("invalid authorization code"));
  // Checked and, when expired, removed in one turn of the file's lock.
  std::optional<PendingOAuth> pending;
  std::string failure;
  auto checked = update_account([&](AccountFile& acc) {
    if (!acc.pending_oauth) {
      failure = "no OAuth sign-in is pending";
      return false;
    }
    if (acc.pending_oauth->state != a.state) {
      failure = "OAuth callback state did not match";
      return false;
    }
    if (oauth_expired(acc.pending_oauth->created_at, now_seconds())) {
      failure = "OAuth sign-in expired; please try again";
      acc.pending_oauth.reset();
      return true;
    }
    pending = acc.pending_oauth;
    return false;
  });
  if (!checked) co_return unexpected(checked.error());
  if (!failure.empty()) co_return unexpected(failure);

  const std::string base = cloud_base_url();
  if (auto ok = check_cloud_url(base); !ok) co_return unexpected(ok.error());
  auto client = http::client_builder().timeout(20s).user_agent(user_agent()).build();
  if (!client) co_return unexpected(client.error());

  json::object body;  // this member order is the request's
  body["client"] = pending->client;
  body["code"] = a.code;
  body["codeVerifier"] = pending->code_verifier;
  http::Request req;
  req.method = "POST";
  req.url = trim_trailing_slashes(base) + "/api/client/token";
  req.headers.emplace_back("content-type", "application/json");
  req.body = json::serialize(body);
  auto op = client->perform(std::move(req));
  auto res = co_await std::move(op);
  if (!res) co_return unexpected("OAuth token exchange failed: " + res.error().message);

  const long status = res->status;
  json::value answer;
  if (auto bad = parse_body(res->body, answer)) co_return unexpected(*bad);
  if (status < 200 || status > 299) co_return unexpected(std::string("OAuth sign-in could not be completed; please try again"));
  const json::value* token = answer.is_object() ? answer.as_object().if_contains("token") : nullptr;
  if (!token || !token->is_string() || token->as_string().empty())
    co_return unexpected(std::string("OAuth token exchange returned no token"));
  const std::string received(token->as_string());
  auto saved = update_account([&](AccountFile& acc) {
    acc.token = received;
    acc.pending_oauth.reset();
    return true;
  });
  if (!saved) co_return unexpected(saved.error());
  co_return Unit{};
}

Expected<bool> cloud_has_token(CallContext&) { return load_account().token.has_value(); }

Status<> cloud_clear_token(CallContext&) {
  return update_account([](AccountFile& acc) {
    acc.token.reset();
    acc.pending_oauth.reset();
    return true;
  });
}

// ---- the API proxy ---------------------------------------------------------------------------

bool is_tchar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Visible ASCII and tabs only; anything else counts as no header.
bool is_visible_header_value(std::string_view v) {
  for (unsigned char c : v)
    if (c != '\t' && (c < 32 || c > 126)) return false;
  return true;
}

struct ApiArgs {
  std::string method;
  std::string path;
  std::optional<protocol::JsonValue> body;
};
MARNOX_RECORD(ApiArgs, "ApiArgs",
              field<&ApiArgs::method>(),
              field<&ApiArgs::path>(),
              field<&ApiArgs::body>());

// Calls the cloud API with the stored token and keeps a token the answer renews.
Task<Expected<CloudResponse>> cloud_api(CallContext&, const ApiArgs& a) {
  if (!a.path.starts_with("/api/")) co_return unexpected(std::string("cloud_api path must start with /api/"));
  const std::string base = cloud_base_url();
  if (auto ok = check_cloud_url(base); !ok) co_return unexpected(ok.error());
  auto client = http::client_builder().timeout(20s).user_agent(user_agent()).build();
  if (!client) co_return unexpected(client.error());
  std::string method = a.method;
  for (auto& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (method.empty() || !std::all_of(method.begin(), method.end(), [](char c) { return is_tchar(c); }))
    co_return unexpected(std::string("invalid method: invalid HTTP method"));

  http::Request req;
  req.method = method;
  req.url = base + a.path;
  req.bearer_token = load_account().token;
  if (a.body) {
    req.headers.emplace_back("content-type", "application/json");
    req.body = json::serialize(*a.body);
  }
  auto op = client->perform(std::move(req));
  auto res = co_await std::move(op);
  if (!res) co_return unexpected("cloud request failed: " + res.error().message);

  std::optional<std::string> new_token = res->header("set-auth-token");
  if (new_token && !is_visible_header_value(*new_token)) new_token.reset();
  json::value body;
  if (parse_body(res->body, body)) body = nullptr;
  const json::value* redirect = body.is_object() ? body.as_object().if_contains("twoFactorRedirect") : nullptr;
  const bool two_factor = redirect && redirect->is_bool() && redirect->as_bool();
  if (new_token && !new_token->empty() && !two_factor) {
    auto saved = update_account([&](AccountFile& acc) {
      acc.token = *new_token;
      return true;
    });
    if (!saved) co_return unexpected(saved.error());
  }
  co_return CloudResponse{static_cast<std::uint16_t>(res->status), std::move(body)};
}

// ---- usage reports -------------------------------------------------------------------------------

// No token and no user agent: usage data is not tied to the account.
Task<Expected<std::uint16_t>> telemetry_post(std::string path, json::value body) {
  auto client = http::client_builder().timeout(10s).build();
  if (!client) co_return unexpected(client.error());
  const std::string base = cloud_base_url();
  if (auto ok = check_cloud_url(base); !ok) co_return unexpected(ok.error());
  http::Request req;
  req.method = "POST";
  req.url = base + path;
  req.headers.emplace_back("content-type", "application/json");
  req.body = json::serialize(body);
  auto op = client->perform(std::move(req));
  auto res = co_await std::move(op);
  if (!res) co_return unexpected("usage data request failed: " + res.error().message);
  co_return static_cast<std::uint16_t>(res->status);
}

struct TelemetryArgs {
  protocol::JsonValue body;
};
MARNOX_RECORD(TelemetryArgs, "TelemetryArgs", field<&TelemetryArgs::body>());

// Posts the events to the cloud; the answer is its HTTP status.
Task<Expected<std::uint16_t>> telemetry_send(CallContext&, const TelemetryArgs& a) {
  auto task = telemetry_post("/api/t/events", a.body);
  co_return co_await std::move(task);
}

struct EraseArgs {
  protocol::Uuid install_id;
};
MARNOX_RECORD(EraseArgs, "EraseArgs", camel_case_keys, field<&EraseArgs::install_id>().on_page(PageIdText));

std::string install_id_fault(std::string_view, const std::string& uuid_error) {
  return "invalid install id: " + uuid_error;
}

// Asks the cloud to erase what this install sent; the answer is its HTTP status.
Task<Expected<std::uint16_t>> telemetry_erase(CallContext&, const EraseArgs& a) {
  json::value body = json::object{{"install_id", a.install_id.to_string()}};
  auto task = telemetry_post("/api/t/erase", std::move(body));
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    command<&cloud_begin_oauth>("cloud_begin_oauth"),
    command<&cloud_exchange_oauth_code>("cloud_exchange_oauth_code"),
    command<&cloud_has_token>("cloud_has_token"),
    command<&cloud_clear_token>("cloud_clear_token"),
    command<&cloud_api>("cloud_api", Repeats::LastWins),
    command<&telemetry_send>("telemetry_send", Repeats::LastWins),
    command<&telemetry_erase, &install_id_fault>("telemetry_erase"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::cloud
