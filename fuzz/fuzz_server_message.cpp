// Feeds arbitrary bytes to the node-message decoder and the binary frame decoder. Every
// message that decodes is written out again; that text must decode to an equal message,
// its event payload must be a JSON object, and the payload with a route's member added the
// same object with that member.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>

#include "marnox/protocol/binary_frame.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "support/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marnox::protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<marnox::Expected<ServerMessage, DecodeError>> decoded;
  {
    marnox::fuzz::AllocationWatch watch(size);
    (void)decode_frame(std::span<const std::uint8_t>(data, size));
    decoded.emplace(decode_server_message(text));
  }
  auto& first = *decoded;
  if (!first) {
    (void)first.error().what();
    return 0;
  }
  (void)debug_text(*first);
  (void)to_json_value(*first);
  const std::string written = to_json(*first);
  auto second = decode_server_message(written);
  if (!second) {
    std::fprintf(stderr, "re-written message does not decode: %s\n%s\n", second.error().what().c_str(),
                 written.c_str());
    std::abort();
  }
  if (!(*second == *first)) {
    std::fprintf(stderr, "re-written message decodes differently:\n%s\n%s\n", written.c_str(),
                 to_json(*second).c_str());
    std::abort();
  }
  std::string payload;
  write_event_payload(*first, payload);
  boost::system::error_code ec;
  boost::json::value standard = boost::json::parse(payload, ec);
  if (ec || !standard.is_object()) {
    std::fprintf(stderr, "event payload is not a JSON object:\n%s\n", payload.c_str());
    std::abort();
  }
  // A route's added member, written in the same pass, gives the payload with that member.
  std::string acked;
  write_event_payload(*first, acked, PayloadEdit{.added = "action", .added_text = "x"});
  standard.as_object()["action"] = "x";
  if (boost::json::parse(acked, ec) != standard || ec) {
    std::fprintf(stderr, "edited payload differs:\n%s\n%s\n", payload.c_str(), acked.c_str());
    std::abort();
  }
  return 0;
}
