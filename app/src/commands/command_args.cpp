// The arguments of one invocation, read once from the page's text. Kept apart from the
// dispatcher's table so the reader can be driven without every domain's commands.
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include <boost/json/serialize.hpp>

#include "marnox/app/command_rows.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/base64.hpp"
#include "marnox/protocol/json_text.hpp"

namespace json = boost::json;

namespace marnox::app {

struct ArgSource::Tree {
  std::string text;
  protocol::Document doc;
  // The top-level members whose values write a lone surrogate: no text, whatever reads them.
  std::vector<std::string> not_text;
};

namespace {

// Parses `text` into `doc`; false when it is not one JSON value.
bool parse_args(const std::string& text, protocol::Document& doc, Repeats repeats) {
  std::optional<protocol::TextPosition> trailing;
  // A row whose records take the page's own parse of its arguments reads them as that parse
  // holds them: each object a sorted map, so a record meets its keys once each, in name order.
  const auto failed = repeats == Repeats::LastWins ? protocol::parse_value_tree(text, doc, trailing)
                                                   : protocol::parse_tree(text, doc, nullptr, trailing);
  return !failed && !trailing;
}

// The members of `text` whose values hold one of the escapes at `at`; a repeated key by its
// last member, the one a reader finds.
std::vector<std::string> members_holding(std::string_view text, std::span<const std::size_t> at) {
  std::vector<std::string> keys;
  for (auto& m : protocol::json_text::top_level_members(text)) {
    const bool holds = std::any_of(at.begin(), at.end(), [&](std::size_t i) { return m.holds(i); });
    std::erase(keys, m.key);
    if (holds) keys.push_back(std::move(m.key));
  }
  return keys;
}

}  // namespace

ArgSource::ArgSource(std::string command, std::string&& args_text, bool bytes_payload, Repeats repeats)
    : command_(std::move(command)), bytes_(bytes_payload), tree_(std::make_unique<Tree>()) {
  tree_->text = std::move(args_text);
  if (tree_->text.empty()) return;
  // This is the one reading the text gets: the page's message was taken apart without
  // looking into it. Text that is not one JSON value reads as no arguments.
  if (parse_args(tree_->text, tree_->doc, repeats)) return;
  tree_->doc.set_root(protocol::Value());
  // A page's string may hold a lone surrogate, which its serialiser writes as an escape: the
  // parser refuses the whole text for it, but only the arguments that hold one are no text.
  // The others are read from the text with those escapes made harmless, in the same places.
  const auto at = protocol::json_text::lone_surrogates(tree_->text);
  if (at.empty()) return;
  std::string masked = protocol::json_text::without_lone_surrogates(tree_->text, at);
  tree_->not_text = members_holding(tree_->text, at);
  tree_->text = std::move(masked);
  if (!parse_args(tree_->text, tree_->doc, repeats)) {
    tree_->doc.set_root(protocol::Value());
    tree_->not_text.clear();
  }
}

bool ArgSource::holds_no_text(std::string_view key) const {
  return std::find(tree_->not_text.begin(), tree_->not_text.end(), key) != tree_->not_text.end();
}

ArgSource::ArgSource(ArgSource&&) noexcept = default;
ArgSource::~ArgSource() = default;

const protocol::Value* ArgSource::find(std::string_view key) const {
  const protocol::Value& root = tree_->doc.root();
  if (root.kind() != protocol::Value::Kind::Object) return nullptr;
  const protocol::Value* found = nullptr;
  for (const auto& m : root.as_object())
    if (m.key() == key) found = &m.value;
  return found;
}

std::string ArgSource::text(std::string_view key, std::string_view absent) const {
  const protocol::Value* v = find(key);
  if (!v) return std::string(absent);
  switch (v->kind()) {
    case protocol::Value::Kind::Null: return std::string(absent);
    case protocol::Value::Kind::String: return std::string(v->as_string());
    case protocol::Value::Kind::U64: return std::to_string(v->as_u64());
    case protocol::Value::Kind::I64: return std::to_string(v->as_i64());
    case protocol::Value::Kind::Bool: return v->as_bool() ? "true" : "false";
    case protocol::Value::Kind::Array: {
      json::array texts;
      for (const auto& e : v->as_array())
        if (e.kind() == protocol::Value::Kind::String) texts.emplace_back(e.as_string());
      return json::serialize(texts);
    }
    default: return {};
  }
}

Expected<protocol::Base64Bytes> base64_payload(const std::string& text) {
  auto bytes = protocol::base64_field::decode(text);
  if (!bytes) return unexpected("invalid base64 payload: " + bytes.error());
  return protocol::Base64Bytes{std::move(*bytes)};
}

namespace detail {

namespace {
// Says what is wrong without showing the value, which may be a secret.
constexpr std::string_view kNotText = "invalid value: a lone surrogate in a string, expected Unicode text";
}  // namespace

std::string page_key_of(std::string_view key, std::string_view page_key) {
  if (!page_key.empty()) return std::string(page_key);
  std::string out;
  out.reserve(key.size());
  bool upper = false;
  for (char c : key) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return out;
}

bool is_blank(std::string_view text) { return base::utf8::trim_white_space(text).empty(); }

const protocol::Value* arg_value(const ArgSource& src, const std::string& key, unsigned flags, bool optional,
                                 std::optional<std::string>& err) {
  if (src.bytes_payload()) {
    err = src.invalid(key, src.bytes_reason(key));
    return nullptr;
  }
  if (src.holds_no_text(key)) {
    err = src.invalid(key, kNotText);
    return nullptr;
  }
  const protocol::Value* v = src.find(key);
  if (optional) return v && !v->is_null() ? v : nullptr;
  constexpr unsigned kDefault = protocol::DefaultWhenMissing | protocol::PageDefaultWhenMissing;
  if (v && !(v->is_null() && (flags & kDefault))) return v;
  if (!(flags & kDefault)) err = src.invalid(key, src.missing_reason(key));
  return nullptr;
}

std::optional<std::string> hold_id(const std::string& text, std::string_view key, IdFault fault, protocol::Uuid& m) {
  auto id = protocol::Uuid::parse(text);
  if (!id) return fault(key, id.error());
  m = *id;
  return std::nullopt;
}

std::optional<std::string> hold_id(const std::optional<std::string>& text, std::string_view key, IdFault fault,
                                   std::optional<protocol::Uuid>& m) {
  if (!text) {
    m.reset();
    return std::nullopt;
  }
  return hold_id(*text, key, fault, m.emplace());
}

std::optional<std::string> hold_id(const std::vector<std::string>& texts, std::string_view key, IdFault fault,
                                   std::vector<protocol::Uuid>& m) {
  m.assign(texts.size(), protocol::Uuid{});
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (auto e = hold_id(texts[i], key, fault, m[i])) return e;
  return std::nullopt;
}

}  // namespace detail

std::string named_id_fault(std::string_view key, const std::string& uuid_error) {
  return "invalid " + std::string(key) + ": " + uuid_error;
}
std::string bare_id_fault(std::string_view, const std::string& uuid_error) { return uuid_error; }

std::string ArgSource::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

std::string ArgSource::missing_reason(std::string_view key) const {
  return "command " + command_ + " missing required key " + std::string(key);
}

std::string ArgSource::bytes_reason(std::string_view key) const {
  return "command " + command_ + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

}  // namespace marnox::app
