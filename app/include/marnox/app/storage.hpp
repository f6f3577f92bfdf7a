#pragma once
// Where the client keeps its files on this computer, and how much space each place takes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/expected.hpp"

namespace marnox::web {
class PathResolver;
}

namespace marnox::app::storage {

struct ClientStorageLocation {
  std::string label;
  std::string path;
  std::uint64_t used_bytes = 0;
};
MARNOX_RECORD(ClientStorageLocation, "ClientStorageLocation", field<&ClientStorageLocation::label>(),
              field<&ClientStorageLocation::path>(), field<&ClientStorageLocation::used_bytes>());

struct ClientStorageInfo {
  std::vector<ClientStorageLocation> locations;
  std::uint64_t total_used_bytes = 0;
};
MARNOX_RECORD(ClientStorageInfo, "ClientStorageInfo", field<&ClientStorageInfo::locations>(),
              field<&ClientStorageInfo::total_used_bytes>());

using Root = std::pair<std::string, std::filesystem::path>;

// The storage roots in order, duplicates (by location key) removed, first label kept.
Expected<std::vector<Root>> storage_roots(const web::PathResolver& paths);
std::string location_key(const std::filesystem::path& p);

// Total byte size of the regular files under `root`, links not followed; never fails.
std::uint64_t directory_size(const std::filesystem::path& root);

// Measures every root (blocking; run it on the blocking pool).
Expected<ClientStorageInfo> measure(const web::PathResolver& paths);
// Creates the root if needed and opens it in the file manager.
Status<> open_folder(const web::PathResolver& paths, const std::string& path);

}  // namespace marnox::app::storage

MARNOX_CODEC_EXTERN(marnox::app::storage::ClientStorageLocation)
MARNOX_CODEC_EXTERN(marnox::app::storage::ClientStorageInfo)
