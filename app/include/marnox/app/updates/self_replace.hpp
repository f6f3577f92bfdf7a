#pragma once
// Putting a verified new file in place of the running program and starting it again in the
// same process. A new program that is not yet on disk when the old name points at it could
// be lost to a crash, so the staged file is flushed before the rename and its folder after.
#include <filesystem>

#include "marnox/protocol/expected.hpp"

namespace marnox::app::updates {

// Renames `staged` over `target` (one step; fails across file systems) and re-executes
// `target`. Never returns: when the rename fails it writes "self_replace: rename {staged} ->
// {target} failed: {error}" to standard error and ends the process with status 1, the
// program's file unchanged and the staged file where it was. Whatever the user is to see
// must be shown before the call.
[[noreturn]] void replace_and_restart(const std::filesystem::path& target, const std::filesystem::path& staged);

// Replaces the process image with `exe`, keeping the arguments after the first, the
// environment and the working directory. On failure writes "restart_in_place: exec failed
// for {exe}: {error}" to standard error and ends the process with status 1.
[[noreturn]] void restart_in_place(const std::filesystem::path& exe);

}  // namespace marnox::app::updates
