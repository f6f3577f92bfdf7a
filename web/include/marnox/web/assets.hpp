#pragma once
// The user interface's files, compressed into the executable when it is built and served to
// the web view from memory. Nothing here reads the disk.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::web {

class ContentPolicy;

// One stored file: an absolute path ("/index.html") and one complete Brotli stream.
struct AssetEntry {
  std::string_view path;
  const unsigned char* data = nullptr;
  std::size_t stored_len = 0;
  std::size_t decoded_len = 0;
};

// An immutable table of entries sorted by path (byte order). Cheap to copy and move: it
// only refers to the table, which lives for the whole process.
class AssetStore {
 public:
  AssetStore() = default;
  // `sorted` must be sorted by path and outlive the store.
  explicit AssetStore(std::span<const AssetEntry> sorted) : entries_(sorted) {}

  // The table the build made from web/assets/.
  static AssetStore embedded();

  // Decoded bytes of the entry whose path equals `path` byte for byte (leading "/"
  // included), or nothing. A stream that fails to decode counts as not stored.
  std::optional<std::string> get(std::string_view path) const;

  // Extra script/style hashes for the policy of an HTML answer: there are none.
  std::vector<std::string> policy_hashes(std::string_view path) const { return {}; }

  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

// The answer to one request of the asset scheme.
struct ServedAsset {
  std::string key;           // the stored path that answered ("/index.html")
  std::string bytes;         // decoded file
  std::string content_type;  // "text/html", "text/javascript", ...
  std::optional<std::string> csp;  // the rendered policy; HTML answers only
};

// Resolves the path of a request (URL path, still percent-encoded) to a stored file, with
// the fallbacks candidate, candidate + ".html", candidate + "/index.html", "index.html".
// Fails with "asset not found: {candidate}".
Expected<ServedAsset> resolve_asset(const AssetStore& store, std::string_view request_path,
                                    const ContentPolicy& policy);

// Media type by the bytes' signature, else by the requested path's extension.
std::string content_type_for(std::string_view requested_path, std::string_view bytes);

}  // namespace marnox::web
