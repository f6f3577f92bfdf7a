// Feeds arbitrary bytes to the multicast DNS reader. Every packet that reads is written
// again as an answer, its names through the query writer's own encoding of the
// presentation form; that answer must read to the same records.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "marnox/app/mdns.hpp"
#include "support/fuzz_support.hpp"

namespace mdns = marnox::app::mdns;
using marnox::fuzz::require;
using Bytes = std::vector<std::uint8_t>;

namespace {

void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// The wire form of a name the reader wrote: the query writer's labels, cut out of a query
// that asks for that one name.
Bytes wire_name(const std::string& name) {
  if (name == ".") return Bytes{0};
  auto query = mdns::build_query(0, {mdns::Question{name, mdns::A}});
  require(query.has_value(), "a name the reader wrote cannot be written again", name);
  require(query->size() >= 12 + 1 + 4, "a query is shorter than its header and question");
  return Bytes(query->begin() + 12, query->end() - 4);
}

Bytes address_bytes(int family, const std::string& text) {
  Bytes b(family == AF_INET ? 4 : 16);
  require(inet_pton(family, text.c_str(), b.data()) == 1, "an address the reader wrote does not read", text);
  return b;
}

Bytes rdata_of(const mdns::Record& r) {
  Bytes d;
  switch (r.type) {
    case mdns::A: return address_bytes(AF_INET, r.address);
    case mdns::AAAA: return address_bytes(AF_INET6, r.address);
    case mdns::PTR: return wire_name(r.target);
    case mdns::SRV: {
      put16(d, 0);
      put16(d, 0);
      put16(d, r.port);
      const Bytes t = wire_name(r.target);
      d.insert(d.end(), t.begin(), t.end());
      return d;
    }
    case mdns::TXT:
      for (const auto& [key, value] : r.txt) {
        const std::string s = value.empty() ? key : key + "=" + value;
        require(s.size() <= 255 && !key.empty() && key.find('=') == std::string::npos,
                "a TXT property the reader wrote is not one string", s);
        d.push_back(static_cast<std::uint8_t>(s.size()));
        d.insert(d.end(), s.begin(), s.end());
      }
      return d;
    default: require(false, "the reader kept a record of a type it does not read");
  }
  return d;
}

Bytes answer_of(const mdns::Message& m) {
  Bytes b;
  put16(b, m.id);
  put16(b, m.response ? 0x8400 : 0);
  put16(b, 0);
  put16(b, static_cast<std::uint16_t>(m.records.size()));
  put16(b, 0);
  put16(b, 0);
  for (const auto& r : m.records) {
    const Bytes owner = wire_name(r.name);
    b.insert(b.end(), owner.begin(), owner.end());
    put16(b, r.type);
    put16(b, 1);
    put16(b, static_cast<std::uint16_t>(r.ttl >> 16));
    put16(b, static_cast<std::uint16_t>(r.ttl));
    const Bytes d = rdata_of(r);
    require(d.size() <= 0xffff, "a record's data does not fit its length");
    put16(b, static_cast<std::uint16_t>(d.size()));
    b.insert(b.end(), d.begin(), d.end());
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<mdns::Message> first;
  {
    marnox::fuzz::AllocationWatch watch(size);
    first = mdns::parse_message(std::span<const std::uint8_t>(data, size));
  }
  if (!first) return 0;
  // Every kept record takes at least a one-byte name and ten fixed bytes of the packet.
  require(first->records.size() * 11 <= size, "more records than the packet can hold");
  for (const auto& r : first->records) {
    require(r.name.size() <= 4 * 255 && r.target.size() <= 4 * 255, "a name longer than 255 wire bytes can give",
            r.name);
    (void)mdns::fold(r.name);
  }
  const Bytes again = answer_of(*first);
  auto second = mdns::parse_message(std::span<const std::uint8_t>(again.data(), again.size()));
  require(second.has_value(), "the re-written answer does not read");
  require(second->id == first->id && second->response == first->response, "the re-written header reads differently");
  require(second->records == first->records, "the re-written records read differently");
  return 0;
}
