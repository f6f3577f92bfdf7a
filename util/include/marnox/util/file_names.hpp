#pragma once
// Names that the page or a node gives for files on this computer, and the paths made of
// them. The system reads a path only up to its first NUL byte, so a name holding one would
// write another file than the one reported; a separator, "." or ".." would lead the file out
// of the folder it was meant for. Such names are refused, never cut or cleaned up.
#include <filesystem>
#include <string_view>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::file_names {

// Whether `name` can be a file directly inside a folder: not empty, no NUL byte, no "/",
// neither "." nor "..".
bool is_plain_name(std::string_view name);

// `dir` joined with the plain name `name`, and checked to be a file directly inside `dir`.
// Otherwise "invalid file name {name, quoted}: {why}", the why one of "it is empty",
// "it holds a NUL byte", "it names a folder", "it holds a path separator" (and "it leads
// out of its folder", which the rules before it leave no way to reach).
Expected<std::filesystem::path> join_name(const std::filesystem::path& dir, std::string_view name);

// Fails with "invalid file name {name, quoted}: it holds a NUL byte" when it does. For a
// name of which only a part is kept: the part must not be chosen by where the system stops.
Status<> whole_name(std::string_view name);

// `text` as a path, when the system reads it whole: "invalid path {text, quoted}: it holds a
// NUL byte" otherwise. For paths the user chose, which may name any folder.
Expected<std::filesystem::path> whole_path(std::string_view text);

// Strips the extended-length prefixes of Windows paths; other paths are unchanged.
std::filesystem::path plain_path(std::filesystem::path p);

}  // namespace marnox::util::file_names
