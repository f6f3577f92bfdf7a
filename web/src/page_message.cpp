// A page's call as its bridge posts it, read once: the desktop's script-message handler and
// the headless twin take the same reading, so both answer a message the same way.
#include <boost/json/parse.hpp>

#include "framework_impl.hpp"

namespace marnox::web {

namespace {

namespace json = boost::json;

constexpr std::string_view kJsonSpace = " \t\r\n";

std::string_view trim_json_space(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kJsonSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kJsonSpace) + 1 - first);
}

struct PageCall {
  std::string command;
  std::string page;
  std::string args;
  std::optional<std::vector<std::uint8_t>> bytes;
};

// Reads the message from its front: each element up to the arguments is ours (the bridge
// wrote it), and the arguments are the rest, which this reading does not look into.
class MessageReader {
 public:
  explicit MessageReader(std::string_view text) : s_(text) {}

  std::optional<PageCall> read() {
    PageCall call;
    if (!take('[')) return std::nullopt;
    auto command = string_element();
    if (!command || !take(',')) return std::nullopt;
    // The address of the document that sent the message decides whether it is one of ours,
    // not the window's, which moves as soon as a navigation starts (the bridge runs in a
    // world of its own, where the page cannot change what it reads).
    auto page = string_element();
    if (!page || !take(',')) return std::nullopt;
    if (!bytes_element(call.bytes) || !take(',')) return std::nullopt;
    // The arguments run to the closing bracket of the whole message.
    std::string_view rest = s_.substr(at_);
    const std::size_t last = rest.find_last_not_of(kJsonSpace);
    if (last == std::string_view::npos || rest[last] != ']') return std::nullopt;
    rest = trim_json_space(rest.substr(0, last));
    call.command = std::move(*command);
    call.page = std::move(*page);
    // No arguments when the call carries bytes, or when the page gave none.
    if (!call.bytes && rest != "null") call.args.assign(rest);
    return call;
  }

 private:
  void skip_space() {
    const std::size_t next = s_.find_first_not_of(kJsonSpace, at_);
    at_ = next == std::string_view::npos ? s_.size() : next;
  }
  bool take(char c) {
    skip_space();
    if (at_ >= s_.size() || s_[at_] != c) return false;
    ++at_;
    return true;
  }
  // A JSON string, with its escapes read as JSON reads them.
  std::optional<std::string> string_element() {
    skip_space();
    if (at_ >= s_.size() || s_[at_] != '"') return std::nullopt;
    std::size_t end = at_ + 1;
    while (end < s_.size() && s_[end] != '"') end += s_[end] == '\\' ? 2 : 1;
    if (end >= s_.size()) return std::nullopt;
    boost::system::error_code ec;
    const json::value v = json::parse(s_.substr(at_, end + 1 - at_), ec);
    if (ec || !v.is_string()) return std::nullopt;
    at_ = end + 1;
    return std::string(v.as_string());
  }
  // null, or an array of whole numbers from 0 to 255 (what the page's Uint8Array held).
  bool bytes_element(std::optional<std::vector<std::uint8_t>>& out) {
    skip_space();
    if (s_.substr(at_, 4) == "null") {
      at_ += 4;
      return true;
    }
    if (at_ >= s_.size() || s_[at_] != '[') return false;
    // Nothing inside an array of numbers holds a bracket: anything else is refused below.
    const std::size_t end = s_.find(']', at_);
    if (end == std::string_view::npos) return false;
    boost::system::error_code ec;
    const json::value v = json::parse(s_.substr(at_, end + 1 - at_), ec);
    if (ec || !v.is_array()) return false;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(v.as_array().size());
    for (const auto& e : v.as_array()) {
      if (!e.is_int64() || e.as_int64() < 0 || e.as_int64() > 255) return false;
      bytes.push_back(std::uint8_t(e.as_int64()));
    }
    out = std::move(bytes);
    at_ = end + 1;
    return true;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

void Framework::Impl::dispatch_message(const std::string& label, std::string_view message, Reply reply) {
  auto call = MessageReader(message).read();
  if (!call) {
    reply.reject("malformed invocation");
    return;
  }
  dispatch(label, call->page, std::move(call->command), std::move(call->args), std::move(call->bytes),
           std::move(reply));
}

}  // namespace marnox::web
