#pragma once
// The application log: daily-rolled files "marnox-app.log.YYYY-MM-DD" (UTC days) in a
// per-user directory, written by a background thread so logging never blocks a task.
// Every component logs through spdlog; the default logger is ours after init().
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::app::app_log {

inline constexpr std::string_view kFilePrefix = "marnox-app.log";

// What init() recorded: the directory, or the text of the failure to open the log.
using LogDirRecord = std::variant<std::filesystem::path, std::string>;

// Replaces spdlog's default (console) logger with one that drops everything, so nothing
// reaches stdout before init() (the headless host speaks JSON on stdout).
void silence_until_init();

// The per-user data directory of the ("dev","quelt","Marnox") triple, else
// <tmp>/marnox-logs, or the text of a failure to choose one.
Expected<std::filesystem::path> desktop_dir();

// Opens the log in `dir` (or reports the handed-in failure on stderr). Once per process.
void init(Expected<std::filesystem::path> dir);

// The record of init(), if it ran.
std::optional<LogDirRecord> log_dir();

// Test hook: records `dir` as the log directory as init() would, without a writer.
void set_log_dir_for_tests(std::optional<LogDirRecord> rec);

// The log files in `dir`, oldest first.
Expected<std::vector<std::filesystem::path>> files(const std::filesystem::path& dir);

// The most lines one read gives, whatever count it is asked for.
inline constexpr std::size_t kMostLogLines = 100000;

// The last `limit` (default 500, at most kMostLogLines) lines, oldest first. Each file is
// read from its end, only as far back as the lines still wanted.
Expected<std::vector<std::string>> read_app_log(std::optional<std::uint32_t> limit);

// Deletes the older files and empties the one being written (so later lines still land
// in a file the reader sees).
Status<> clear_app_log();

// Starts the desktop's file manager on the log directory; returns the directory text.
Expected<std::string> open_log_folder();

// Starts `xdg-open ARG` (no shell), else `open ARG`; does not wait. Error: the second
// start's error text.
Status<> spawn_opener(const std::string& arg);

// Levelled, structured events. `target` is the module path; fields are appended as
// key=value pairs.
using Fields = std::vector<std::pair<std::string, std::string>>;
enum class Level { Trace, Debug, Info, Warn, Error };
void write(Level level, std::string_view target, std::string_view message, const Fields& fields);
// Without fields.
void write(Level level, std::string_view target, std::string_view message);
inline void debug(std::string_view target, std::string_view m) { write(Level::Debug, target, m); }
inline void debug(std::string_view target, std::string_view m, const Fields& f) { write(Level::Debug, target, m, f); }
inline void info(std::string_view target, std::string_view m) { write(Level::Info, target, m); }
inline void info(std::string_view target, std::string_view m, const Fields& f) { write(Level::Info, target, m, f); }
inline void warn(std::string_view target, std::string_view m) { write(Level::Warn, target, m); }
inline void warn(std::string_view target, std::string_view m, const Fields& f) { write(Level::Warn, target, m, f); }
inline void error(std::string_view target, std::string_view m) { write(Level::Error, target, m); }
inline void error(std::string_view target, std::string_view m, const Fields& f) { write(Level::Error, target, m, f); }

// Pushes queued lines to the file (used before the process exits).
void flush();

}  // namespace marnox::app::app_log
