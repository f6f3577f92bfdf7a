#include "marnox/web/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "marnox/base/hex.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/web/context.hpp"

namespace marnox::web {

std::optional<std::string> AssetStore::get(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return std::nullopt;

  BrotliDecoderState* dec = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!dec) return std::nullopt;
  std::string out;
  out.reserve(it->stored_len);
  const uint8_t* next_in = it->data;
  size_t avail_in = it->stored_len;
  BrotliDecoderResult r;
  do {
    uint8_t buf[16384];
    uint8_t* next_out = buf;
    size_t avail_out = sizeof buf;
    r = BrotliDecoderDecompressStream(dec, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buf), sizeof buf - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(dec);
  // A stream that is damaged, truncated or followed by trailing bytes counts as absent.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

namespace {

int hex_value(char c) { return base::hex::digit_value(c, base::hex::Case::Either); }

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string as_key(std::string_view candidate) {
  if (!candidate.empty() && candidate.front() == '/') return std::string(candidate);
  std::string key(1, '/');
  key += candidate;
  return key;
}

}  // namespace

std::string content_type_for(std::string_view requested, std::string_view bytes) {
  auto starts = [&](std::string_view sig) { return bytes.substr(0, sig.size()) == sig; };
  if (!ends_with(requested, ".svg")) {
    if (starts("\x89PNG")) return "image/png";
    if (starts("wOFF")) return "font/woff";
    if (starts("wOF2")) return "font/woff2";
    if (starts(std::string_view("\x00\x01\x00\x00", 4)) || starts("true")) return "font/ttf";
    if (starts("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WAVE") return "audio/wav";
  }
  // The extension of the last path segment only.
  std::string_view name = requested.substr(requested.rfind('/') == std::string_view::npos
                                               ? 0
                                               : requested.rfind('/') + 1);
  auto dot = name.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "html") return "text/html";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "json") return "application/json";
  return "text/html";
}

Expected<ServedAsset> resolve_asset(const AssetStore& store, std::string_view request_path,
                                    const ContentPolicy& policy) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string decoded = base::utf8::to_valid(percent_decode(request_path));
  std::string candidate;
  if (decoded.empty()) candidate = "index.html";
  else if (decoded.front() == '/') candidate = decoded.substr(1);
  else candidate = decoded;

  const std::string tries[] = {as_key(candidate), as_key(candidate + ".html"),
                               as_key(candidate + "/index.html"), as_key("index.html")};
  for (const auto& key : tries) {
    auto bytes = store.get(key);
    if (!bytes) continue;
    ServedAsset a;
    a.key = key;
    a.content_type = content_type_for(candidate, *bytes);
    if (ends_with(key, ".html")) {
      a.bytes = base::utf8::to_valid(*bytes);
      a.csp = policy.render();
    } else {
      a.bytes = std::move(*bytes);
    }
    return a;
  }
  return unexpected("asset not found: " + candidate);
}

}  // namespace marnox::web
