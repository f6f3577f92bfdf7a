#pragma once
// One entry of a node's file system as listings carry it. Apart from the rest of the files
// records so that the notes records, whose vault listing holds these, parse only this.
#include <cstdint>
#include <optional>
#include <string>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

// Only the three names: a kind given as a variant number is refused.
enum class FsEntryKind : std::uint8_t { Dir, File, Symlink };
MARNOX_UNIT_ENUM(FsEntryKind, "FsEntryKind",
                 unit<FsEntryKind::Dir>(),
                 unit<FsEntryKind::File>(),
                 unit<FsEntryKind::Symlink>());

// One entry of a directory listing.
struct FsEntry {
  std::string name{};  // the entry's own name
  std::string path{};  // its full path on the node
  FsEntryKind kind{};
  std::uint64_t size{};                    // bytes
  std::optional<std::int64_t> modified{};  // seconds since the Unix epoch, passed on as given
  bool is_symlink_dir{};                   // a symbolic link that leads to a directory
  bool operator==(const FsEntry&) const = default;
};
MARNOX_RECORD(FsEntry, "FsEntry",
              field<&FsEntry::name>(),
              field<&FsEntry::path>(),
              field<&FsEntry::kind>(),
              field<&FsEntry::size>(),
              field<&FsEntry::modified>(OmitWhenAbsent),
              field<&FsEntry::is_symlink_dir>(DefaultWhenMissing | OmitWhenEmpty));

// Compiled once, in files.cpp, with the rest of MARNOX_FILES_CODECS.
MARNOX_CODEC_EXTERN(FsEntryKind)
MARNOX_CODEC_EXTERN(FsEntry)

}  // namespace marnox::protocol
