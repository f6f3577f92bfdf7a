// The server catalogue: its table of rows (each defined with its domain), and the entry
// points over it, which reach every alternative through its row.
#include "marnox/protocol/messages/server_message.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "catalogue_impl.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/json_tree.hpp"
#include "marnox/protocol/json_writer.hpp"

namespace marnox::protocol {

namespace {

using ServerAlternatives = ServerMessage::alternatives;
constexpr auto kServerRows = detail::ops_rows<detail::ServerAlternative>(static_cast<ServerAlternatives*>(nullptr));
static_assert(std::size(kServerMessageTags) == ServerMessage::size, "one tag per alternative");
static_assert(std::all_of(std::begin(kServerMessageTags), std::end(kServerMessageTags), detail::plain_json_text),
              "the tags are written without escaping");

constexpr detail::CatalogueInfo kServerInfo{
    "ServerMessage", "type", kServerMessageTags, kServerRows.rows, ServerMessage::size, static_cast<int>(ServerMessage::index_of<server::Unknown>),
};

}  // namespace

ServerMessage::ServerMessage() : ErasedMessage(0, kServerRows.rows[0]->make()) {}

ServerMessage::ServerMessage(const ServerMessage& other)
    : ErasedMessage(other.index_, other.ptr_ ? kServerRows.rows[other.index_]->clone(other.ptr_) : nullptr) {}

ServerMessage& ServerMessage::operator=(const ServerMessage& other) {
  if (this != &other) *this = ServerMessage(other);
  return *this;
}

ServerMessage& ServerMessage::operator=(ServerMessage&& other) noexcept {
  if (this != &other) {
    if (ptr_) kServerRows.rows[index_]->destroy(ptr_);
    index_ = other.index_;
    ptr_ = std::exchange(other.ptr_, nullptr);
  }
  return *this;
}

ServerMessage::~ServerMessage() {
  if (ptr_) kServerRows.rows[index_]->destroy(ptr_);
}

bool ServerMessage::operator==(const ServerMessage& other) const {
  if (index_ != other.index_) return false;
  if (!ptr_ || !other.ptr_) return ptr_ == other.ptr_;
  return kServerRows.rows[index_]->equal(ptr_, other.ptr_);
}

ServerMessage ServerMessage::adopt(std::size_t index, void* alternative) noexcept { return ServerMessage(Adopt{}, index, alternative); }

const detail::AlternativeOps& ServerMessage::ops(std::size_t index) noexcept { return *kServerRows.rows[index]; }

void Codec<ServerMessage>::write(const ServerMessage& v, JsonWriter& w) {
  w.begin_object();
  write_members(v, w);
  w.end_object();
}

void Codec<ServerMessage>::write_members(const ServerMessage& v, JsonWriter& w) {
  detail::catalogue_write_members(kServerInfo, v.alternative_index(), v.data(), w);
}

void Codec<ServerMessage>::debug(const ServerMessage& v, std::string& out) {
  detail::catalogue_debug(kServerInfo, v.alternative_index(), v.data(), out);
}

std::string Codec<ServerMessage>::expecting() { return "internally tagged enum ServerMessage"; }

void Codec<ServerMessage>::collect_members(const ServerMessage& v, MemberList& out) {
  detail::catalogue_collect(kServerInfo, v.alternative_index(), v.data(), out);
}

boost::json::value Codec<ServerMessage>::to_value(const ServerMessage& v) {
  MemberList members;
  collect_members(v, members);
  return detail::object_from(members);
}

bool Codec<ServerMessage>::read(const Value& v, ServerMessage& out, std::string& err) {
  std::size_t index = 0;
  void* alt = nullptr;
  if (!detail::catalogue_read(kServerInfo, v, index, alt, err)) return false;
  out = ServerMessage::adopt(index, alt);
  return true;
}

bool Codec<ServerMessage>::read_variant(const Value& v, ServerMessage& out, std::string& err, std::string_view) {
  return read(v, out, err);
}

Expected<ServerMessage, DecodeError> decode_server_message(std::string_view text) {
  std::size_t index = 0;
  void* alt = nullptr;
  if (auto e = detail::catalogue_decode(kServerInfo, text, index, alt)) return unexpected(std::move(*e));
  return ServerMessage::adopt(index, alt);
}

Expected<ServerMessage, DecodeError> decode_server_message(std::string_view text, TreeMemory& memory) {
  std::size_t index = 0;
  void* alt = nullptr;
  if (auto e = detail::catalogue_decode(kServerInfo, text, index, alt, &memory)) return unexpected(std::move(*e));
  return ServerMessage::adopt(index, alt);
}

Status<> write_server_message(const ServerMessage& msg, std::string& out) {
  append_json(msg, out);
  return Unit{};
}

std::string server_message_text(const ServerMessage& msg) {
  std::string out;
  out.reserve(128);
  append_json(msg, out);
  return out;
}

boost::json::value server_message_to_value(const ServerMessage& msg) {
  MemberList members;
  if (msg.has_value()) {
    members.emplace_back("type", boost::json::string(server_message_tag(msg)));
    ServerMessage::ops(msg.alternative_index()).collect_value_members(msg.data(), members);
  }
  return detail::object_from(members);
}

void write_event_payload(const ServerMessage& msg, std::string& out) {
  if (msg.has_value()) ServerMessage::ops(msg.alternative_index()).write_payload(msg.data(), out, nullptr);
  else out.append("{}");
}

void write_event_payload(const ServerMessage& msg, std::string& out, const PayloadEdit& edit) {
  if (msg.has_value()) ServerMessage::ops(msg.alternative_index()).write_payload(msg.data(), out, &edit);
  else out.append(edit.alone.empty() ? "{}" : "null");  // a moved-from message gives nothing
}

}  // namespace marnox::protocol
