// A full discovery sweep of one /24 (253 candidates at port 9178, five of them simulated
// nodes, the rest silent hosts of a veth link) inside a private network namespace, against
// a baseline measured in the same run: every candidate connected at once with plain
// non-blocking sockets under the same 300 ms bound, then one bare GET /identify per open
// one. Prints the wall time and the peak of open descriptors of both, and their ratios.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "marnox/app/discovery.hpp"
#include "marnox/testsupport/sim_node.hpp"

namespace {

using namespace marnox;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* kSetup =
    "ip link set lo up && ip link add v0 type veth peer name v1 && ip addr add 192.168.77.1/24 dev v0 && "
    "ip addr add 192.168.77.10/24 dev v0 && ip addr add 192.168.77.50/24 dev v0 && "
    "ip addr add 192.168.77.100/24 dev v0 && ip addr add 192.168.77.150/24 dev v0 && "
    "ip addr add 192.168.77.200/24 dev v0 && ip link set v1 up && ip link set v0 up";

int open_fds() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n - 3;  // ".", ".." and the directory's own descriptor
}

// Samples the number of open descriptors while it lives; gives the peak above the start.
class FdPeak {
 public:
  FdPeak() : base_(open_fds()), peak_(base_) {
    t_ = std::thread([this] {
      while (!stop_) {
        const int n = open_fds();
        if (n > peak_) peak_ = n;
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  int stop() {
    stop_ = true;
    t_.join();
    return peak_ - base_;
  }

 private:
  int base_;
  std::atomic<int> peak_;
  std::atomic<bool> stop_{false};
  std::thread t_;
};

// The baseline: plain sockets, all at once, the same 300 ms, then a bare GET per open one.
int baseline_sweep() {
  std::vector<int> fds;
  std::vector<pollfd> polls;
  for (int h = 2; h <= 254; ++h) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(9178);
    inet_pton(AF_INET, ("192.168.77." + std::to_string(h)).c_str(), &a.sin_addr);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fds.push_back(fd);
    polls.push_back({fd, POLLOUT, 0});
  }
  std::vector<bool> open(fds.size(), false);
  const auto deadline = Clock::now() + 300ms;
  std::size_t settled = 0;
  while (settled < fds.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (::poll(polls.data(), polls.size(), static_cast<int>(left)) <= 0) break;
    for (std::size_t i = 0; i < polls.size(); ++i) {
      if (polls[i].fd < 0 || !polls[i].revents) continue;
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &err, &len);
      open[i] = err == 0;
      polls[i].fd = -1;
      ++settled;
    }
  }
  int found = 0;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (open[i]) {
      // The address probe's second connection and its identify request.
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(9178);
      inet_pton(AF_INET, ("192.168.77." + std::to_string(i + 2)).c_str(), &a.sin_addr);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string req = "GET /identify HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        char buf[4096];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
        ++found;
      }
      ::close(fd);
    }
    ::close(fds[i]);
  }
  return found;
}

template <class T>
T run(app::Task<T> task) {
  auto f = boost::asio::co_spawn(app::Runtime::get().executor(), std::move(task), boost::asio::use_future);
  return f.get();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int bench_inside() {
  std::vector<std::unique_ptr<testsupport::SimNode>> nodes;
  for (int h : {10, 50, 100, 150, 200}) {
    testsupport::SimNodeOptions o;
    o.listen_host = "192.168.77." + std::to_string(h);
    o.listen_port = 9178;
    o.node_name = "node-" + std::to_string(h);
    nodes.push_back(std::make_unique<testsupport::SimNode>(o));
  }
  const auto interfaces = app::discovery::interface_ipv4_addresses();
  std::vector<double> scan_ms, base_ms, scan_fds, base_fds;
  std::size_t found = 0, base_found = 0, budget_peak = 0;
  for (int round = 0; round < 5; ++round) {
    {
      FdPeak peak;
      const auto t0 = Clock::now();
      base_found = static_cast<std::size_t>(baseline_sweep());
      base_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      base_fds.push_back(peak.stop());
    }
    {
      app::discovery::ConnectBudget budget(app::Runtime::get().executor());
      FdPeak peak;
      const auto t0 = Clock::now();
      auto r = run(app::discovery::scan_subnet(budget, interfaces));
      scan_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      scan_fds.push_back(peak.stop());
      found = r.size();
      budget_peak = budget.peak();
    }
  }
  const double s = median(scan_ms), b = median(base_ms), sf = median(scan_fds), bf = median(base_fds);
  std::printf("discovery /24 sweep: %zu nodes found (baseline %zu)\n", found, base_found);
  std::printf("  wall time      scan %.1f ms   baseline %.1f ms   ratio %.2f\n", s, b, s / b);
  std::printf("  peak open fds  scan %.0f      baseline %.0f      ratio %.2f   (connection budget peak %zu of 256)\n", sf,
              bf, bf > 0 ? sf / bf : 0.0, budget_peak);
  return found == 5 ? 0 : 1;
}

}  // namespace

int main(int, char** argv) {
  if (std::getenv("MARNOX_BENCH_NETNS")) return bench_inside();
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) {
    std::printf("discovery /24 sweep: skipped (no private network namespace here)\n");
    return 0;
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string cmd = std::string("unshare -rn sh -c '") + kSetup + " && MARNOX_BENCH_NETNS=1 exec \"$0\"' '" + self + "'";
  const int status = std::system(cmd.c_str());
  (void)argv;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
