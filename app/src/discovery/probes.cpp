// Discovery's probes: port checks under the scan's connection budget, the address probe
// with its identify request, the sweep of one host's ports and the subnet host check.
#include <sys/resource.h>
#include <fcntl.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json/parse.hpp>

#include "join.hpp"
#include "marnox/app/discovery.hpp"

namespace marnox::app::discovery {

namespace {
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool out_of_descriptors(const boost::system::error_code& ec) {
  return ec == boost::system::errc::too_many_files_open || ec == boost::system::errc::too_many_files_open_in_system;
}

// Splits host:port at the last colon.
std::pair<std::string, std::string> split_address(const std::string& address) {
  const auto i = address.rfind(':');
  if (i == std::string::npos) return {address, ""};
  return {address.substr(0, i), address.substr(i + 1)};
}

// The address as a URL's authority: an IPv6 literal (which discovery's address texts hold
// without brackets) goes in brackets, its zone's "%" escaped, or curl would read its
// colons as the port's.
std::string url_authority(const std::string& address) {
  auto [host, port] = split_address(address);
  if (host.find(':') == std::string::npos || host.starts_with('[')) return address;
  std::string bracketed = "[";
  for (char c : host) bracketed += c == '%' ? std::string("%25") : std::string(1, c);
  return bracketed + "]:" + port;
}

// One connection to host:service within `within`, closed at once. The time runs from when
// the attempt holds its place in the budget, and a wait for a free descriptor does not
// count: a full descriptor table delays an attempt, it never makes a port look closed.
Task<bool> connect_once(ConnectBudget& budget, std::string host, std::string service,
                        std::chrono::milliseconds within) {
  auto ex = co_await asio::this_coro::executor;
  auto acquire = budget.acquire();
  co_await std::move(acquire);
  struct Release {
    ConnectBudget& b;
    ~Release() { b.release(); }
  } release{budget};
  auto deadline = Clock::now() + within;
  const auto give_up = Clock::now() + 30s;  // a descriptor table that never frees up
  auto resolver = std::make_shared<TcpResolver>(ex);
  auto socket = std::make_shared<TcpSocket>(ex);
  SteadyTimer timer(ex);
  timer.expires_at(deadline);
  // The time limit cancels what is pending; the handler holds both objects.
  timer.async_wait([socket, resolver](const boost::system::error_code& ec) {
    if (ec) return;
    resolver->cancel();
    boost::system::error_code ignored;
    socket->cancel(ignored);
  });
  auto resolve = resolver->async_resolve(host, service);
  auto [ec, endpoints] = co_await std::move(resolve);
  bool connected = false;
  if (!ec) {
    for (const auto& entry : endpoints) {
      for (;;) {
        boost::system::error_code open_ec;
        socket->open(entry.endpoint().protocol(), open_ec);
        if (!open_ec) {
          // Asio opens its sockets without close-on-exec; a probe is no program's to inherit.
          ::fcntl(socket->native_handle(), F_SETFD, FD_CLOEXEC);
          break;
        }
        if (!out_of_descriptors(open_ec) || Clock::now() >= give_up) {
          timer.cancel();
          co_return false;
        }
        const auto pause_start = Clock::now();
        SteadyTimer pause(ex);
        pause.expires_after(5ms);
        auto waited = pause.async_wait();
        if (auto [pec] = co_await std::move(waited); pec) {
          timer.cancel();
          co_return false;
        }
        deadline += Clock::now() - pause_start;
        timer.expires_at(deadline);
        timer.async_wait([socket, resolver](const boost::system::error_code& e) {
          if (e) return;
          boost::system::error_code ignored;
          socket->cancel(ignored);
        });
      }
      if (Clock::now() >= deadline) break;
      auto connect = socket->async_connect(entry.endpoint());
      auto [cec] = co_await std::move(connect);
      if (!cec) {
        connected = true;
        break;
      }
      boost::system::error_code ignored;
      socket->close(ignored);
      if (Clock::now() >= deadline) break;
    }
  }
  timer.cancel();
  boost::system::error_code ignored;
  socket->close(ignored);
  co_return connected;
}

}  // namespace

struct ConnectBudget::State {
  explicit State(asio::any_io_executor ex, std::size_t n) : tokens(ex, n) {
    for (std::size_t i = 0; i < n; ++i) tokens.try_send(boost::system::error_code{});
  }
  Channel<void(boost::system::error_code)> tokens;
};

ConnectBudget::ConnectBudget(asio::any_io_executor ex, std::size_t limit)
    : s_(std::make_shared<State>(ex, limit)), limit_(limit) {}

Task<void> ConnectBudget::acquire() {
  auto [ec] = co_await s_->tokens.async_receive();
  (void)ec;
  const std::size_t now = in_flight_.fetch_add(1) + 1;
  std::size_t seen = peak_.load();
  while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
  }
}

void ConnectBudget::release() {
  in_flight_.fetch_sub(1);
  s_->tokens.try_send(boost::system::error_code{});
}

Task<bool> check_port(ConnectBudget& budget, std::string host, std::uint16_t port, std::chrono::milliseconds within) {
  std::string service = std::to_string(port);
  auto task = connect_once(budget, std::move(host), std::move(service), within);
  co_return co_await std::move(task);
}

DiscoveredNode AddressProbe::into_node(std::string address, std::optional<std::string> hostname, std::string source) && {
  DiscoveredNode n;
  n.address = std::move(address);
  n.hostname = std::move(hostname);
  n.reachable = reachable;
  n.is_kolm_daemon = identify.has_value();
  if (identify) {
    n.daemon_version = identify->version;
    n.display_name = identify->name;
    n.identity = identify->identity;
  }
  n.source = std::move(source);
  return n;
}

Task<std::optional<util::http::Identify>> probe_identify(std::string address) {
  auto client = util::http::ClientBuilder().timeout(3s).build();
  if (!client) co_return std::nullopt;
  std::string url = "http://" + url_authority(address) + "/identify";
  auto get = client->get(std::move(url));
  auto r = co_await std::move(get);
  if (!r || r->status < 200 || r->status > 299) co_return std::nullopt;
  boost::system::error_code ec;
  auto v = boost::json::parse(r->body, ec);
  if (ec) co_return std::nullopt;
  co_return util::http::parse_identify(v);
}

Task<AddressProbe> probe_address(ConnectBudget& budget, std::string address) {
  AddressProbe p;
  auto [host, service] = split_address(address);
  auto connect = connect_once(budget, std::move(host), std::move(service), 1500ms);
  p.reachable = co_await std::move(connect);
  if (!p.reachable) co_return p;
  auto identify = probe_identify(std::move(address));
  p.identify = co_await std::move(identify);
  co_return p;
}

Task<std::vector<DiscoveredNode>> scan_host_ports(ConnectBudget& budget, std::string host, std::string source,
                                                  std::optional<std::string> hostname, PortRange ports) {
  std::vector<Task<bool>> checks;
  for (unsigned p = ports.first; p <= ports.last; ++p)
    checks.push_back(check_port(budget, host, static_cast<std::uint16_t>(p), 500ms));
  auto checking = join_in_order(std::move(checks));
  auto open = co_await std::move(checking);
  std::vector<Task<DiscoveredNode>> probes;
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (!open[i] || !*open[i]) continue;
    const std::string address = host + ":" + std::to_string(ports.first + i);
    probes.push_back([](ConnectBudget& b, std::string a, std::optional<std::string> h,
                        std::string s) -> Task<DiscoveredNode> {
      auto probing = probe_address(b, a);
      auto probe = co_await std::move(probing);
      co_return std::move(probe).into_node(std::move(a), std::move(h), std::move(s));
    }(budget, address, hostname, source));
  }
  auto probing = join_in_order(std::move(probes));
  auto nodes = co_await std::move(probing);
  std::vector<DiscoveredNode> out;
  for (auto& n : nodes)
    if (n) out.push_back(std::move(*n));
  co_return out;
}

Task<std::optional<DiscoveredNode>> probe_subnet_host(ConnectBudget& budget, std::string address) {
  auto [host, service] = split_address(address);
  auto check = connect_once(budget, std::move(host), std::move(service), 300ms);
  if (!co_await std::move(check)) co_return std::nullopt;
  auto probing = probe_address(budget, address);
  auto probe = co_await std::move(probing);
  co_return std::move(probe).into_node(std::move(address), std::nullopt, "subnet");
}

void raise_open_files_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  if (lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &lim);
}

}  // namespace marnox::app::discovery
