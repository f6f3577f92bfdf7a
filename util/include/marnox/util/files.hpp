#pragma once
// Reading whole files that the user's machine provides (profiles, log files): failures are
// values, never exceptions, and a path that names a directory, a FIFO or a device fails at
// once instead of throwing or blocking. Writing files in folders that other programs may
// write too: never through a link found there.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::files {

struct ReadError {
  enum class Stage { Open, Read };
  Stage stage = Stage::Open;
  int os_error = 0;   // errno, or 0 when the file is not a regular file
  std::string cause;  // "No such file or directory (os error 2)", "not a regular file"
};

// "{strerror} (os error {n})".
std::string os_error_text(int err);

// The whole content of the regular file at `path` (links followed). A directory fails at
// Read with EISDIR, any other file that is not regular at Read with "not a regular file".
Expected<std::string, ReadError> read_whole_file(const std::filesystem::path& path);

// The last `most` lines of the regular file at `path` (all of them when it has fewer), oldest
// first, each without its "\n"; a last line without one counts, an empty file has none.
// Read from the end in blocks, so that the work follows the lines asked for, not the size of
// the file. Fails as read_whole_file does.
Expected<std::vector<std::string>, ReadError> read_last_lines(const std::filesystem::path& path,
                                                              std::size_t most);

// Why a settings file of the user's gave no text: nothing is there; a directory, FIFO or
// device stands in its place (it holds no settings and is not ours to move aside); or
// a file is there that could not be read.
enum class SettingsMiss { Missing, NotAFile, Unreadable };
// read_whole_file, its failure sorted as above.
Expected<std::string, SettingsMiss> read_settings_file(const std::filesystem::path& path);

// Makes `dir` (and its missing parents) unless it is there, and checks that it is a folder
// of this user's that others cannot enter: for a folder of ours in a place every user may
// write (the temporary folder), where someone else could have made it first or put a link
// in its place. The reason it is not, as "{dir} belongs to another user", "{dir} is open to
// other users" or the system's error.
Status<> ensure_private_dir(const std::filesystem::path& dir);

struct MovedAside {
  std::filesystem::path to;
  std::error_code error;  // the rename's, when the file stayed where it was
};
// Renames a settings file that does not decode to "{path}.corrupt-{UTC time}" (as
// 20261013T021231Z), or, when a copy of that name is already there, to the first free
// "{path}.corrupt-{UTC time}-{n}" from n = 2, so that the next save does not lose it and no
// earlier copy is replaced; rename keeps its mode and owner.
MovedAside move_aside_corrupt(const std::filesystem::path& path);
// The same name for a copy of a file that is still read but that the next save would lose
// part of: the file itself stays where it is until that save replaces it. A hard link where
// the file system has them (its bits for others and the group cleared), else a copy
// readable by the user only.
MovedAside keep_copy_aside(const std::filesystem::path& path);

// Renames `from` to `to` unless `to` exists: 0, or the errno (EEXIST when `to` is there).
// Where the file system refuses an exclusive rename, a hard link and an unlink do it.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// That fallback on its own: link `to` to `from` (which fails if `to` exists), then drop
// `from`. 0 once the link is made, or the errno of the link.
int link_then_unlink(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens a new, empty file at `path` for writing (close-on-exec, `mode` before the umask), in
// place of whatever has the name: a file is dropped rather than cut, so a link or a second
// name planted there loses its name and its target keeps its bytes. The new file is created
// exclusively and without following a link; one planted again meanwhile fails it (EEXIST).
// The descriptor, or -1 with errno set.
int create_replacing(const std::filesystem::path& path, unsigned mode);

}  // namespace marnox::util::files
