#pragma once
// A multicast DNS responder of the tests' own, for use inside a private network: it joins
// the group on one interface address, answers one-shot queries directly to the asker (the
// query's id and questions echoed), and can misbehave on demand.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mdns_wire.hpp"

namespace marnox::testwire {

struct AdvertisedService {
  std::string instance;  // "Node One._kolm._tcp.local."
  std::string type;      // "_kolm._tcp.local."
  std::string host;      // "nas.local."
  std::uint16_t port = 9178;
  std::vector<std::string> txt;
  std::vector<std::string> ipv4;
};

struct ResponderFaults {
  // Answer a PTR question with the PTR alone, so the asker must ask for the SRV, TXT
  // and address records itself.
  bool ptr_only = false;
  // Sent to the asker before each answer, as they are.
  std::vector<Bytes> junk_first;
  // Answer with another id than the query's.
  bool wrong_id = false;
};

class MdnsResponder {
 public:
  MdnsResponder(std::string interface_address, std::vector<AdvertisedService> services, ResponderFaults faults = {},
                std::uint16_t port = 5353)
      : services_(std::move(services)), faults_(std::move(faults)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("responder: bind");
    ip_mreq m{};
    inet_pton(AF_INET, "224.0.0.251", &m.imr_multiaddr);
    inet_pton(AF_INET, interface_address.c_str(), &m.imr_interface);
    if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0)
      throw std::runtime_error("responder: join group");
    thread_ = std::thread([this] { run(); });
  }
  ~MdnsResponder() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int queries() const { return queries_.load(); }
  // The questions asked, as "name type", in arrival order.
  std::vector<std::string> questions() {
    std::lock_guard lk(mu_);
    return asked_;
  }

 private:
  struct Q {
    std::string name;
    std::uint16_t type;
    Bytes wire;
  };

  static std::string lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }

  void run() {
    std::uint8_t buf[9000];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 12) continue;
      if (buf[2] & 0x80) continue;  // a response, not a question
      ++queries_;
      const std::uint16_t id = static_cast<std::uint16_t>(buf[0] << 8 | buf[1]);
      const unsigned qd = buf[4] << 8 | buf[5];
      std::vector<Q> qs;
      std::size_t at = 12;
      for (unsigned i = 0; i < qd && at < static_cast<std::size_t>(n); ++i) {
        Q q;
        const std::size_t start = at;
        while (at < static_cast<std::size_t>(n) && buf[at] != 0) {
          q.name.append(reinterpret_cast<char*>(buf + at + 1), buf[at]);
          q.name += '.';
          at += 1 + buf[at];
        }
        at += 1;
        if (at + 4 > static_cast<std::size_t>(n)) break;
        q.type = static_cast<std::uint16_t>(buf[at] << 8 | buf[at + 1]);
        at += 4;
        q.wire.assign(buf + start, buf + at);
        qs.push_back(std::move(q));
      }
      {
        std::lock_guard lk(mu_);
        for (const auto& q : qs) asked_.push_back(q.name + " " + std::to_string(q.type));
      }
      for (const auto& junk : faults_.junk_first)
        ::sendto(fd_, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      Bytes answers;
      std::uint16_t count = 0;
      for (const auto& q : qs) answer(q, answers, count);
      if (count == 0) continue;
      Bytes out = header(faults_.wrong_id ? static_cast<std::uint16_t>(id + 1) : id, true,
                         static_cast<std::uint16_t>(qs.size()), count);
      for (const auto& q : qs) append(out, q.wire);
      append(out, answers);
      ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }

  void answer(const Q& q, Bytes& out, std::uint16_t& count) {
    const std::string qn = lower(q.name);
    for (const auto& s : services_) {
      if (q.type == 12 && qn == lower(s.type)) {
        record(out, name(s.type), 12, name(s.instance), 4500, 1);
        ++count;
        if (!faults_.ptr_only) {
          add_srv(s, out, count);
          add_txt(s, out, count);
          add_a(s, out, count);
        }
      } else if (q.type == 33 && qn == lower(s.instance)) {
        add_srv(s, out, count);
      } else if (q.type == 16 && qn == lower(s.instance)) {
        add_txt(s, out, count);
      } else if (q.type == 1 && qn == lower(s.host)) {
        add_a(s, out, count);
      }
    }
  }
  static void add_srv(const AdvertisedService& s, Bytes& out, std::uint16_t& count) {
    record(out, name(s.instance), 33, srv_data(s.port, s.host));
    ++count;
  }
  static void add_txt(const AdvertisedService& s, Bytes& out, std::uint16_t& count) {
    if (s.txt.empty()) return;
    record(out, name(s.instance), 16, txt_data(s.txt));
    ++count;
  }
  static void add_a(const AdvertisedService& s, Bytes& out, std::uint16_t& count) {
    for (const auto& ip : s.ipv4) {
      record(out, name(s.host), 1, a_data(ip));
      ++count;
    }
  }

  std::vector<AdvertisedService> services_;
  ResponderFaults faults_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::mutex mu_;
  std::vector<std::string> asked_;
  std::thread thread_;
};

}  // namespace marnox::testwire
