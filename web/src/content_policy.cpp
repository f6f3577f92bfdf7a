// The policy sent with every HTML answer. Kept apart from the rest of the context so that
// whatever serves the asset store (the bare web-view baseline too) needs nothing else.
#include "marnox/web/context.hpp"

namespace marnox::web {

void ContentPolicy::insert(std::string name, std::vector<std::string> sources) {
  for (auto& d : directives_) {
    if (d.first == name) {
      d.second = std::move(sources);
      return;
    }
  }
  directives_.emplace_back(std::move(name), std::move(sources));
}

std::string ContentPolicy::render() const {
  std::string out;
  for (const auto& [name, sources] : directives_) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

// Our command channel is a script-message bridge, which needs no source in the policy. The
// two channel sources stay as inert placeholders (nothing serves them) so that the policy
// keeps its documented shape.
ContentPolicy default_content_policy() {
  static constexpr const char* kIpcScheme = "ipc:";
  static constexpr const char* kIpcOrigin = "http://ipc.localhost";
  ContentPolicy p;
  p.insert("base-uri", {"'self'"});
  p.insert("connect-src", {"'self'", kIpcScheme, kIpcOrigin, "http:", "https:"});
  p.insert("default-src", {"'self'", kIpcScheme, kIpcOrigin});
  p.insert("font-src", {"'self'", "data:"});
  p.insert("form-action", {"'none'"});
  p.insert("frame-ancestors", {"'self'"});
  p.insert("frame-src", {"'self'", "data:", "blob:"});
  p.insert("img-src", {"'self'", "data:", "blob:", "https:"});
  p.insert("media-src", {"'self'", "data:", "blob:"});
  p.insert("object-src", {"'none'"});
  p.insert("script-src", {"'self'", "'wasm-unsafe-eval'"});
  p.insert("style-src", {"'self'", "'unsafe-inline'"});
  p.insert("worker-src", {"'self'"});
  return p;
}

}  // namespace marnox::web
