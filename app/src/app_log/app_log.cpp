#include "marnox/app/app_log.hpp"

#include "marnox/util/log.hpp"
#include <spdlog/async.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <system_error>

#include "marnox/app/env_compat.hpp"
#include "marnox/app/paths.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/util/files.hpp"

namespace fs = std::filesystem;

namespace marnox::app::app_log {
namespace {

std::mutex g_dir_mutex;
std::optional<LogDirRecord> g_dir;

void record_once(LogDirRecord rec) {
  std::lock_guard lk(g_dir_mutex);
  if (!g_dir) g_dir = std::move(rec);
}

std::string utc_day(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The current day's file name, shared with clear_app_log so it empties rather than
// deletes the file the writer has open.
std::mutex g_current_mutex;
fs::path g_current_file;

// flush() sends a numbered mark through the writer's queue, behind every line queued
// before it, and waits until the writer has reached it and flushed the file. (Counting the
// writer's flushes instead lets a periodic flush queued earlier end the wait while later
// lines are still queued, and the headless host then exits without them.)
constexpr const char* kFlushMarkLogger = "marnox-flush-mark";
std::mutex g_flush_mutex;
std::condition_variable g_flush_cv;
std::uint64_t g_flush_marks_done = 0;  // under g_flush_mutex
std::atomic<std::uint64_t> g_flush_marks_sent{0};
std::atomic<std::uint64_t> g_lines_written{0};  // by the writer, so a waiting flush sees it progress
std::shared_ptr<spdlog::logger> g_flush_mark_logger;  // set once by init()

// Writes to "<dir>/marnox-app.log.<UTC day>", switching files when the day changes.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit DailyFileSink(fs::path dir) : dir_(std::move(dir)) {}
  ~DailyFileSink() override {
    if (file_) std::fclose(file_);
  }
  // Opens today's file now, so a failure is reported at start-up.
  void open_now() {
    std::lock_guard lk(mutex_);
    open_for(std::time(nullptr));
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (msg.logger_name == kFlushMarkLogger) return reach_mark(msg.payload);
    open_for(std::chrono::system_clock::to_time_t(msg.time));
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (file_) std::fwrite(formatted.data(), 1, formatted.size(), file_);
    g_lines_written.fetch_add(1, std::memory_order_relaxed);
  }
  void flush_() override {
    if (file_) std::fflush(file_);
  }

 private:
  void reach_mark(spdlog::string_view_t payload) {
    if (file_) std::fflush(file_);
    std::uint64_t mark = 0;
    std::from_chars(payload.data(), payload.data() + payload.size(), mark);
    std::lock_guard lk(g_flush_mutex);
    g_flush_marks_done = std::max(g_flush_marks_done, mark);
    g_flush_cv.notify_all();
  }
  void open_for(std::time_t t) {
    auto day = utc_day(t);
    if (file_ && day == day_) return;
    std::error_code ec;
    fs::create_directories(dir_, ec);
    auto path = dir_ / (std::string(kFilePrefix) + "." + day);
    // Append mode: after clear_app_log truncates the file, writes start at its new end.
    // Close-on-exec: no program we start inherits the log. For the user only, and never
    // through a link put in the file's place: the log tells of the user's nodes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "ab");
    if (!f) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      throw spdlog::spdlog_ex("failed to open " + path.string() + ": " + std::strerror(err));
    }
    if (file_) std::fclose(file_);
    file_ = f;
    day_ = day;
    std::lock_guard lk(g_current_mutex);
    g_current_file = path;
  }
  fs::path dir_;
  FILE* file_ = nullptr;
  std::string day_;
};

spdlog::level::level_enum filter_level() {
  const char* v = std::getenv("SPDLOG_LEVEL");
  if (!v) return spdlog::level::info;
  std::string s(v);
  static const std::pair<const char*, spdlog::level::level_enum> names[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},   {"warn", spdlog::level::warn},
      {"warning", spdlog::level::warn}, {"error", spdlog::level::err},
      {"off", spdlog::level::off}};
  for (auto& [n, l] : names)
    if (s == n) return l;
  return spdlog::level::info;
}

spdlog::level::level_enum to_spd(Level l) {
  switch (l) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

Expected<fs::path> initialized_dir() {
  auto rec = log_dir();
  if (!rec) return unexpected(std::string("the app log is not initialized yet"));
  if (auto* err = std::get_if<std::string>(&*rec)) return unexpected(*err);
  return std::get<fs::path>(*rec);
}

bool dir_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !ec;
}

}  // namespace

void silence_until_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto null = std::make_shared<spdlog::logger>("marnox", std::make_shared<spdlog::sinks::null_sink_mt>());
    spdlog::set_default_logger(null);
  });
}

namespace {
// Every user may write in the temporary folder: the log's folder there must be ours and
// closed to others, or they could read the log or have it written where they choose.
Expected<fs::path> temp_log_dir(const fs::path& tmp) {
  const fs::path dir = tmp / "marnox-logs";
  if (auto ok = util::files::ensure_private_dir(dir); !ok)
    return unexpected("could not open the app log in " + dir.string() + ": " + ok.error());
  return dir;
}
}  // namespace

Expected<fs::path> desktop_dir() {
  if (auto d = paths::project_data_dir()) return *d;
  std::error_code ec;
  auto tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return temp_log_dir(tmp);
}

void init(Expected<fs::path> dir) {
  std::string failure;
  std::shared_ptr<DailyFileSink> sink;
  if (!dir) {
    failure = dir.error();
  } else {
    try {
      sink = std::make_shared<DailyFileSink>(*dir);
      sink->open_now();
    } catch (const std::exception& e) {
      failure = "could not open the app log in " + dir->string() + ": " + e.what();
    }
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "marnox-app: %s\n", failure.c_str());
    record_once(failure);
    silence_until_init();
    return;
  }
  // The writer's queue allocates and fills every slot when it is made (some 400 bytes each,
  // for ever): 1024 lines of slack instead of 8192 keeps 3 MB out of the idle client. A
  // burst beyond that waits for the writer; no line is dropped.
  spdlog::init_thread_pool(1024, 1);
  auto logger = std::make_shared<spdlog::async_logger>("marnox", sink, spdlog::thread_pool(),
                                                       spdlog::async_overflow_policy::block);
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %5l %v", spdlog::pattern_time_type::utc);
  logger->set_level(filter_level());
  logger->flush_on(spdlog::level::warn);
  auto marks = std::make_shared<spdlog::async_logger>(kFlushMarkLogger, sink, spdlog::thread_pool(),
                                                      spdlog::async_overflow_policy::block);
  marks->set_level(spdlog::level::trace);
  std::atomic_store(&g_flush_mark_logger, std::shared_ptr<spdlog::logger>(std::move(marks)));
  spdlog::set_default_logger(logger);
  spdlog::flush_every(std::chrono::seconds(1));
  info("marnox_app_lib::app_log", "logging initialized - log dir: " + dir->string());
  record_once(*dir);
}

std::optional<LogDirRecord> log_dir() {
  std::lock_guard lk(g_dir_mutex);
  return g_dir;
}

void set_log_dir_for_tests(std::optional<LogDirRecord> rec) {
  std::lock_guard lk(g_dir_mutex);
  g_dir = std::move(rec);
}

namespace {
// Worker threads of the run time may still log while the process exits, after the log's
// own statics are gone. An exit handler registered on the first write (so after those
// statics were made, and so run before they are destroyed) closes the log under this
// lock; writers hold it shared. Both are left to the end of the process on purpose.
std::shared_mutex& exit_lock() {
  static auto* m = new std::shared_mutex;
  return *m;
}
bool g_log_closed = false;
void close_log_at_exit() {
  static const bool registered = [] {
    exit_lock();
    (void)spdlog::default_logger_raw();  // the log's statics exist before the handler
    std::atexit([] {
      std::unique_lock lk(exit_lock());
      g_log_closed = true;
    });
    return true;
  }();
  (void)registered;
}
// The handler is installed while the program loads, on the main thread: a worker's first
// write could otherwise race the exit itself and register it after spdlog's statics are
// already being destroyed.
[[maybe_unused]] const bool g_exit_guard_installed = (close_log_at_exit(), true);
}  // namespace

namespace {
void write_line(Level level, std::string_view target, std::string_view message,
                std::span<const Fields::value_type> fields) {
  close_log_at_exit();
  std::shared_lock exit_guard(exit_lock());
  if (g_log_closed) return;
  auto logger = spdlog::default_logger_raw();
  auto lvl = to_spd(level);
  if (!logger || !logger->should_log(lvl)) return;
  std::string line;
  line.reserve(target.size() + message.size() + 2);
  line.append(target).append(": ").append(message);
  for (auto& [k, v] : fields) line.append(" ").append(k).append("=").append(v);
  logger->log(lvl, "{}", line);
}
}  // namespace

void write(Level level, std::string_view target, std::string_view message, const Fields& fields) {
  write_line(level, target, message, fields);
}

void write(Level level, std::string_view target, std::string_view message) {
  write_line(level, target, message, {});
}

void flush() {
  auto marks = std::atomic_load(&g_flush_mark_logger);
  if (!marks) return;
  const std::uint64_t mark = ++g_flush_marks_sent;
  marks->log(spdlog::level::info, "{}", mark);
  // Bounded by the writer's progress: a writer that has written nothing for two seconds
  // cannot write and must not hold up the exit for ever, but one that is still working
  // through the lines before the mark (a loaded machine, a long queue) is waited for, since
  // every exit path calls this right before the process ends.
  std::unique_lock lk(g_flush_mutex);
  std::uint64_t written = g_lines_written.load(std::memory_order_relaxed);
  while (!g_flush_cv.wait_for(lk, std::chrono::seconds(2), [&] { return g_flush_marks_done >= mark; })) {
    const std::uint64_t now = g_lines_written.load(std::memory_order_relaxed);
    if (now == written) return;
    written = now;
  }
}

Expected<std::vector<fs::path>> files(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return unexpected("failed to read log dir " + dir.string() + ": " + ec.message());
  std::vector<fs::path> out;
  const std::string prefix = std::string(kFilePrefix) + ".";
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return unexpected("failed to read log dir " + dir.string() + ": " + ec.message());
    auto name = it->path().filename().string();
    if (!base::utf8::is_valid(name)) continue;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Expected<std::vector<std::string>> read_app_log(std::optional<std::uint32_t> limit_arg) {
  auto dir = initialized_dir();
  if (!dir) return unexpected(dir.error());
  if (!dir_exists(*dir)) return std::vector<std::string>{"(no app log directory found)"};
  auto list = files(*dir);
  if (!list) return unexpected(list.error());
  if (list->empty()) return std::vector<std::string>{"(no app log files found)"};
  // A count up to 2^32-1 may be asked for; an answer of more than this many lines is of no
  // use to anyone reading it, and each line asked for costs memory here and on the way.
  const std::size_t limit = std::min<std::size_t>(limit_arg.value_or(500), kMostLogLines);
  std::vector<std::vector<std::string>> newest_first;
  std::size_t collected = 0;
  for (auto it = list->rbegin(); it != list->rend() && collected < limit; ++it) {
    auto read = util::files::read_last_lines(*it, limit - collected);
    if (!read) {
      const bool at_open = read.error().stage == util::files::ReadError::Stage::Open;
      return unexpected((at_open ? "failed to open " : "failed to read ") + it->string() + ": " + read.error().cause);
    }
    for (auto& line : *read) {
      if (!base::utf8::is_valid(line))
        return unexpected("failed to read " + it->string() + ": stream did not contain valid UTF-8");
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    collected += read->size();
    newest_first.push_back(std::move(*read));
  }
  std::vector<std::string> out;
  out.reserve(collected);
  for (auto f = newest_first.rbegin(); f != newest_first.rend(); ++f)
    out.insert(out.end(), std::make_move_iterator(f->begin()), std::make_move_iterator(f->end()));
  return out;
}

namespace {
// Cuts the file at `f` to nothing, but never through a link: one put in the place of the
// writer's file is removed like any other entry of the folder, and its target is untouched.
std::error_code empty_in_place(const fs::path& f) {
  const int fd = ::open(f.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) {
    std::error_code ec;
    fs::remove(f, ec);
    return ec;
  }
  if (fd < 0) return {errno, std::generic_category()};
  const int cut = ::ftruncate(fd, 0);
  const int err = errno;
  ::close(fd);
  return cut == 0 ? std::error_code() : std::error_code(err, std::generic_category());
}
}  // namespace

Status<> clear_app_log() {
  auto dir = initialized_dir();
  if (!dir) return unexpected(dir.error());
  if (!dir_exists(*dir)) return Unit{};
  auto list = files(*dir);
  if (!list) return unexpected(list.error());
  fs::path current;
  {
    std::lock_guard lk(g_current_mutex);
    current = g_current_file;
  }
  std::vector<std::string> failures;
  for (auto& f : *list) {
    std::error_code ec;
    if (!current.empty() && f == current) {
      // Keep the file the writer holds open; empty it instead.
      ec = empty_in_place(f);
    } else {
      fs::remove(f, ec);
    }
    if (ec) failures.push_back(f.string() + ": " + ec.message());
  }
  if (!failures.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < failures.size(); ++i) joined += (i ? ", " : "") + failures[i];
    return unexpected("failed to delete " + joined);
  }
  return Unit{};
}

Status<> spawn_opener(const std::string& arg) {
  auto s = paths::spawn_detached("xdg-open", {arg});
  if (s) return Unit{};
  auto s2 = paths::spawn_detached("open", {arg});
  if (s2) return Unit{};
  return unexpected(s2.error());
}

Expected<std::string> open_log_folder() {
  auto dir = initialized_dir();
  if (!dir) return unexpected(dir.error());
  auto text = dir->string();
  if (auto s = spawn_opener(text); !s) return unexpected("failed to open folder: " + s.error());
  return text;
}

}  // namespace marnox::app::app_log
