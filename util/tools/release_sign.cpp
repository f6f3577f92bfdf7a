// The release signing tool. It signs artefact statements with an Ed25519 private key read
// from a PEM file named on the command line (the key never lives in the repository), and
// writes the pinned key document for that key, so a test build can pin a pair made for it.
//
//   marnox-release-sign key-document --key CURRENT.pem [--next NEXT.pem] [--out FILE]
//   marnox-release-sign artifact --key KEY.pem --kind KIND --platform P --version V
//                                --file PATH [--filename NAME] [--url URL] [--build-date D]
//
// `artifact` prints one signed manifest artefact (JSON) for the file: its size and SHA-256
// are read from the file, the statement is the client's own (release_signing).
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "marnox/base/hex.hpp"
#include "marnox/protocol/release.hpp"
#include "marnox/util/release_signing.hpp"

namespace json = boost::json;
namespace rs = marnox::util::release_signing;

namespace {

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "marnox-release-sign: " << why << "\n";
  std::exit(2);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Key {
  gnutls_privkey_t priv = nullptr;
  std::vector<std::uint8_t> pub;
  ~Key() {
    if (priv) gnutls_privkey_deinit(priv);
  }
};

void load(Key& k, const std::string& path) {
  std::string pem = read_file(path);
  gnutls_datum_t d{reinterpret_cast<unsigned char*>(pem.data()), static_cast<unsigned>(pem.size())};
  if (gnutls_privkey_init(&k.priv) < 0 ||
      gnutls_privkey_import_x509_raw(k.priv, &d, GNUTLS_X509_FMT_PEM, nullptr, 0) < 0)
    fail(path + " is not a PEM private key");
  if (gnutls_privkey_get_pk_algorithm(k.priv, nullptr) != GNUTLS_PK_EDDSA_ED25519) fail(path + " is not an Ed25519 key");
  gnutls_pubkey_t pub = nullptr;
  gnutls_datum_t x{};
  if (gnutls_pubkey_init(&pub) < 0 || gnutls_pubkey_import_privkey(pub, k.priv, 0, 0) < 0 ||
      gnutls_pubkey_export_ecc_raw(pub, nullptr, &x, nullptr) < 0 || x.size != 32)
    fail("cannot read the public half of " + path);
  k.pub.assign(x.data, x.data + x.size);
  gnutls_free(x.data);
  gnutls_pubkey_deinit(pub);
}

std::string sign(const Key& k, const std::string& text) {
  gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                      static_cast<unsigned>(text.size())};
  gnutls_datum_t sig{};
  if (gnutls_privkey_sign_data2(k.priv, GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &sig) < 0) fail("signing failed");
  std::string hex = marnox::base::hex::encode(std::span<const std::uint8_t>(sig.data, sig.size));
  gnutls_free(sig.data);
  return hex;
}

std::map<std::string, std::string> options(int argc, char** argv) {
  std::map<std::string, std::string> o;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (!a.starts_with("--") || i + 1 >= argc) fail("expected --name value, got " + a);
    o[a.substr(2)] = argv[++i];
  }
  return o;
}

const std::string& need(const std::map<std::string, std::string>& o, const std::string& name) {
  auto it = o.find(name);
  if (it == o.end()) fail("missing --" + name);
  return it->second;
}

int key_document(const std::map<std::string, std::string>& o) {
  json::array keys;
  for (const char* role : {"current", "next"}) {
    auto it = o.find(std::string(role) == "current" ? "key" : "next");
    if (it == o.end()) {
      if (std::string(role) == "current") fail("missing --key");
      continue;
    }
    Key k;
    load(k, it->second);
    keys.push_back(json::object{{"key_id", rs::key_id_for(k.pub)},
                                {"role", role},
                                {"public_key", marnox::base::hex::encode(k.pub)}});
  }
  const std::string doc = json::serialize(json::object{{"keys", keys}}) + "\n";
  if (auto out = o.find("out"); out != o.end()) {
    std::ofstream f(out->second, std::ios::binary | std::ios::trunc);
    if (!(f << doc)) fail("cannot write " + out->second);
  } else {
    std::cout << doc;
  }
  return 0;
}

int artifact(const std::map<std::string, std::string>& o) {
  Key k;
  load(k, need(o, "key"));
  const std::string& path = need(o, "file");
  auto kind = marnox::protocol::from_json<marnox::protocol::RemoteArtifactKind>(json::serialize(json::value(need(o, "kind"))));
  if (!kind) fail("unknown kind " + need(o, "kind"));
  marnox::protocol::RemoteArtifact a;
  a.kind = *kind;
  a.platform = need(o, "platform");
  a.version = need(o, "version");
  std::string bytes = read_file(path);
  a.size = bytes.size();
  unsigned char digest[32];
  gnutls_hash_fast(GNUTLS_DIG_SHA256, bytes.data(), bytes.size(), digest);
  a.sha256 = marnox::base::hex::encode(std::span<const std::uint8_t>(digest, 32));
  a.filename = o.count("filename") ? o.at("filename") : path.substr(path.find_last_of('/') + 1);
  a.url = o.count("url") ? o.at("url") : a.filename;
  a.build_date = o.count("build-date") ? o.at("build-date") : "";
  auto statement = rs::artifact_statement(a);
  if (!statement) fail(statement.error());
  a.signatures.push_back({rs::key_id_for(k.pub), sign(k, *statement)});
  std::cout << marnox::protocol::to_json(a) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: marnox-release-sign key-document|artifact --key KEY.pem ...");
  std::string cmd = argv[1];
  auto o = options(argc, argv);
  if (cmd == "key-document") return key_document(o);
  if (cmd == "artifact") return artifact(o);
  fail("unknown command " + cmd);
}
