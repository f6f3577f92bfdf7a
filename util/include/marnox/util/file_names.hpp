#pragma once
// Names that the page or a node gives for files on this computer, and the paths made of
// them. The system reads a path only up to its first NUL byte, so a name holding one would
// write another file than the one reported; a separator, "." or ".." would lead the file out
// of the folder it was meant for. Such names are refused, never cut or cleaned up.
//
// A refusal is worded as the system words its own errors ("file name contains a NUL byte"),
// so that each caller puts it where its own text has the system's error, as for a file that
// cannot be opened.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::file_names {

// The reason of every refusal of a NUL byte.
inline constexpr std::string_view kNulByte = "file name contains a NUL byte";

// Whether `name` can be a file directly inside a folder: not empty, no NUL byte, no "/",
// neither "." nor "..".
bool is_plain_name(std::string_view name);

// `dir` joined with the plain name `name`, and checked to be a file directly inside `dir`.
// Otherwise the reason: kNulByte, "file name is empty", "file name names a folder" or
// "file name contains a path separator" (and "file name leads out of its folder", which the
// rules before it leave no way to reach).
Expected<std::filesystem::path> join_name(const std::filesystem::path& dir, std::string_view name);

// kNulByte when `text` holds one: for a name of which only a part is kept, that part must
// not be chosen by where the system stops, and for a path the user chose, which may name
// any folder, it must be read whole.
Status<> whole(std::string_view text);

// The longest name, in bytes, that the folder `dir` takes: its own limit, or NAME_MAX where
// it cannot say (as for a folder not made yet).
std::size_t name_max(const std::filesystem::path& dir);

// The system's words for a path too long to open ("File name too long (os error 36)") when
// `path` has PATH_MAX bytes or more, or its last component more than name_max() of its
// folder. Such a path is refused before anything is made for it: the system would make
// nothing under it either, and a shorter form of it would be another file.
Status<> fits(const std::filesystem::path& path);

// Strips the extended-length prefixes of Windows paths; other paths are unchanged.
std::filesystem::path plain_path(std::filesystem::path p);

}  // namespace marnox::util::file_names
