#pragma once
// The stand-in program that reports the descriptors it was started with (src/fd_lister.cpp):
// where it is, and its reports read back.
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace marnox::testsupport {

std::filesystem::path fd_lister_path();

struct ListerReport {
  pid_t pid = -1;
  std::vector<std::string> args;
  std::map<int, std::string> fds;  // descriptor -> what it refers to
};

// The finished reports in `dir` of the program started as `name`, oldest process id first;
// waits up to `limit` for the first one.
inline std::vector<ListerReport> lister_reports(const std::filesystem::path& dir, const std::string& name,
                                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::vector<ListerReport> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (!file.starts_with(name + ".") || file.ends_with(".partial")) continue;
      const std::string pid = file.substr(name.size() + 1);
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      ListerReport r;
      r.pid = static_cast<pid_t>(std::stol(pid));
      std::ifstream in(it->path());
      for (std::string line; std::getline(in, line);) {
        if (line.starts_with("arg ")) r.args.push_back(line.substr(4));
        if (!line.starts_with("fd ")) continue;
        const auto space = line.find(' ', 3);
        r.fds[std::stoi(line.substr(3, space - 3))] = space == std::string::npos ? "" : line.substr(space + 1);
      }
      out.push_back(std::move(r));
    }
    if (!out.empty() || std::chrono::steady_clock::now() >= until) {
      std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The descriptors of a report, as "N -> target" lines, for a readable failure.
inline std::string describe(const ListerReport& r) {
  std::string out;
  for (const auto& [fd, target] : r.fds) out += std::to_string(fd) + " -> " + target + "\n";
  return out;
}

}  // namespace marnox::testsupport
