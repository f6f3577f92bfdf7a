// The client catalogue: its table of rows (each defined with its domain), and the entry
// points over it, which reach every alternative through its row.
#include "marnox/protocol/messages/client_message.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "catalogue_impl.hpp"
#include "marnox/protocol/json_writer.hpp"

namespace marnox::protocol {

namespace {

using ClientAlternatives = ClientMessage::alternatives;
constexpr auto kClientRows = detail::ops_rows<detail::ClientAlternative>(static_cast<ClientAlternatives*>(nullptr));
static_assert(std::size(kClientMessageTags) == ClientMessage::size, "one tag per alternative");
static_assert(std::all_of(std::begin(kClientMessageTags), std::end(kClientMessageTags), detail::plain_json_text),
              "the tags are written without escaping");

constexpr detail::CatalogueInfo kClientInfo{
    "ClientMessage", "type", kClientMessageTags, kClientRows.rows, ClientMessage::size, -1,
};

}  // namespace

ClientMessage::ClientMessage() : ErasedMessage(0, kClientRows.rows[0]->make()) {}

ClientMessage::ClientMessage(const ClientMessage& other)
    : ErasedMessage(other.index_, other.ptr_ ? kClientRows.rows[other.index_]->clone(other.ptr_) : nullptr) {}

ClientMessage& ClientMessage::operator=(const ClientMessage& other) {
  if (this != &other) *this = ClientMessage(other);
  return *this;
}

ClientMessage& ClientMessage::operator=(ClientMessage&& other) noexcept {
  if (this != &other) {
    if (ptr_) kClientRows.rows[index_]->destroy(ptr_);
    index_ = other.index_;
    ptr_ = std::exchange(other.ptr_, nullptr);
  }
  return *this;
}

ClientMessage::~ClientMessage() {
  if (ptr_) kClientRows.rows[index_]->destroy(ptr_);
}

bool ClientMessage::operator==(const ClientMessage& other) const {
  if (index_ != other.index_) return false;
  if (!ptr_ || !other.ptr_) return ptr_ == other.ptr_;
  return kClientRows.rows[index_]->equal(ptr_, other.ptr_);
}

ClientMessage ClientMessage::adopt(std::size_t index, void* alternative) noexcept { return ClientMessage(Adopt{}, index, alternative); }

const detail::AlternativeOps& ClientMessage::ops(std::size_t index) noexcept { return *kClientRows.rows[index]; }

void Codec<ClientMessage>::write(const ClientMessage& v, JsonWriter& w) {
  w.begin_object();
  write_members(v, w);
  w.end_object();
}

void Codec<ClientMessage>::write_members(const ClientMessage& v, JsonWriter& w) {
  detail::catalogue_write_members(kClientInfo, v.alternative_index(), v.data(), w);
}

void Codec<ClientMessage>::debug(const ClientMessage& v, std::string& out) {
  detail::catalogue_debug(kClientInfo, v.alternative_index(), v.data(), out);
}

std::string Codec<ClientMessage>::expecting() { return "internally tagged enum ClientMessage"; }

// Client requests are only ever written: the rows have no reader, so these read nothing.
void Codec<ClientMessage>::collect_members(const ClientMessage&, MemberList&) {}
boost::json::value Codec<ClientMessage>::to_value(const ClientMessage&) { return nullptr; }
bool Codec<ClientMessage>::read(const Value&, ClientMessage&, std::string& err) {
  err = "client requests are not read";
  return false;
}
bool Codec<ClientMessage>::read_variant(const Value& v, ClientMessage& out, std::string& err, std::string_view) {
  return read(v, out, err);
}

Expected<std::string> encode_client_message(const ClientMessage& msg) {
  std::string out;
  out.reserve(128);
  append_json(msg, out);
  return out;
}

}  // namespace marnox::protocol
