#pragma once
// Installing a staged, verified client artefact the way its file name calls for: a package
// through pkexec and the package manager, a tarball by elevated tar or by swapping the
// executable, an AppImage by swapping the AppImage file.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::app::updates {

enum class InstallForm { Deb, Rpm, Tarball, AppImage, Unsupported };

// By the end of the path, ASCII letters compared without case.
InstallForm install_form(std::string_view path);

// The path with the part after the last dot of its file name (a leading dot not counting)
// replaced by "new", or ".new" appended when there is none.
std::filesystem::path staging_path(const std::filesystem::path& p);

// Starts `program` (looked up on PATH) with `args` and waits for it: the exit status in
// its display form ("exit status: 1", "signal: 9 (SIGKILL)") when it failed, nothing when
// it succeeded; the error when it could not be started.
struct [[nodiscard]] ChildOutcome {
  bool started = false;
  std::string error;   // when not started
  bool success = false;
  std::string status;  // display form, when started
};
ChildOutcome run_and_wait(const std::string& program, const std::vector<std::string>& args);

// Starts pkexec with `args` and lets it be: it is not waited for (it asks for the password
// and may take as long as the user does) and runs on after the client ends. The system's
// error text when it could not be started.
Status<> start_elevated(const std::vector<std::string>& args);

// Swaps the running AppImage for `staged` and re-executes it; returns only on a failure
// before the swap (a failed swap ends the process, as replace_and_restart says).
Status<> replace_appimage_and_exec(const std::filesystem::path& staged);

// For an install under /usr: starts elevated tar into / (Unit once it is started; the
// caller quits). Otherwise unpacks, swaps the executable and re-executes; returns only on
// a failure before the swap.
Status<> replace_from_tarball_and_exec(const std::filesystem::path& tarball);

}  // namespace marnox::app::updates
