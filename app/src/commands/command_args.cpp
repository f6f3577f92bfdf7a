// The arguments of one invocation, read once from the page's text. Kept apart from the
// dispatcher's table so the reader can be driven without every domain's commands.
#include <cstddef>
#include <memory_resource>
#include <vector>

#include <boost/json/serialize.hpp>

#include "marnox/app/command_rows.hpp"
#include "marnox/base/utf8.hpp"
#include "marnox/protocol/base64.hpp"

namespace json = boost::json;

namespace marnox::app {

struct ArgSource::Tree {
  std::string text;
  protocol::Document doc;
};

ArgSource::ArgSource(std::string command, std::string_view args_text, bool bytes_payload, Repeats repeats)
    : command_(std::move(command)), bytes_(bytes_payload), tree_(std::make_unique<Tree>()) {
  tree_->text.assign(args_text);
  if (tree_->text.empty()) return;
  std::optional<protocol::TextPosition> trailing;
  // A row whose records take the page's own parse of its arguments reads them as that parse
  // holds them: each object a sorted map, so a record meets its keys once each, in name order.
  const auto failed = repeats == Repeats::LastWins ? protocol::parse_value_tree(tree_->text, tree_->doc, trailing)
                                                   : protocol::parse_tree(tree_->text, tree_->doc, nullptr, trailing);
  // The framework hands over text it has parsed already; anything else reads as no arguments.
  if (failed || trailing) tree_->doc.set_root(protocol::Value());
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

namespace {
// Nothing but white space (PageBlankIsNone).
bool is_blank(std::string_view text) { return base::utf8::trim_white_space(text).empty(); }

// Reads the argument `key` into `m` with the field's page flags.
std::optional<std::string> read_arg_value(const ArgSource& src, const std::string& key, unsigned flags,
                                          const ArgValue& value, void* m) {
  if (src.bytes_payload()) return src.invalid(key, src.bytes_reason(key));
  const protocol::Value* v = src.find(key);
  std::string err;
  // A secret's argument error names its key and the type it wants, never what was given.
  std::optional<protocol::HiddenInputValues> hidden;
  if (flags & protocol::Masked) hidden.emplace();
  if (value.engage) {
    if (!v || v->is_null()) {
      value.reset(m);
      return std::nullopt;
    }
    void* held = value.engage(m);
    protocol::ArgumentReadingScope scope;
    if (!value.read(*v, held, err)) return src.invalid(key, err);
    if (value.empty && (flags & protocol::PageEmptyIsNone) && value.empty(held)) {
      value.reset(m);
      return std::nullopt;
    }
    if (value.text && (flags & protocol::PageBlankIsNone) && is_blank(*static_cast<const std::string*>(held)))
      value.reset(m);
  } else {
    constexpr unsigned kDefault = protocol::DefaultWhenMissing | protocol::PageDefaultWhenMissing;
    if (!v || (v->is_null() && (flags & kDefault))) {
      if (flags & kDefault) return std::nullopt;
      return src.invalid(key, src.missing_reason(key));
    }
    protocol::ArgumentReadingScope scope;
    if (!value.read(*v, m, err)) return src.invalid(key, err);
  }
  return std::nullopt;
}

std::optional<std::string> convert_id(const std::string& text, std::string_view key, IdFault fault,
                                      protocol::Uuid& m) {
  auto id = protocol::Uuid::parse(text);
  if (!id) return fault(key, id.error());
  m = *id;
  return std::nullopt;
}
}  // namespace

std::optional<std::string> hold_id(void* text, void* member, std::string_view key, IdFault fault) {
  return convert_id(*static_cast<const std::string*>(text), key, fault, *static_cast<protocol::Uuid*>(member));
}
std::optional<std::string> hold_optional_id(void* text, void* member, std::string_view key, IdFault fault) {
  const auto& t = *static_cast<const std::optional<std::string>*>(text);
  auto& m = *static_cast<std::optional<protocol::Uuid>*>(member);
  if (!t) {
    m.reset();
    return std::nullopt;
  }
  return convert_id(*t, key, fault, m.emplace());
}
std::optional<std::string> hold_ids(void* texts, void* member, std::string_view key, IdFault fault) {
  const auto& t = *static_cast<const std::vector<std::string>*>(texts);
  auto& m = *static_cast<std::vector<protocol::Uuid>*>(member);
  m.assign(t.size(), protocol::Uuid{});
  for (std::size_t i = 0; i < t.size(); ++i)
    if (auto e = convert_id(t[i], key, fault, m[i])) return e;
  return std::nullopt;
}

namespace {
// The staged values of one reading, each made before the first argument is read and all
// dropped when the reading ends, however it ends. A reading stages a few ids or page
// values, which the arena's own buffer holds.
class Stages {
 public:
  Stages(const ArgField* fields, std::size_t n) : fields_(fields), at_(n, nullptr, &arena_) {}
  ~Stages() {
    for (std::size_t i = 0; i < at_.size(); ++i)
      if (at_[i]) fields_[i].stage->drop(at_[i]);
  }
  Stages(const Stages&) = delete;
  Stages& operator=(const Stages&) = delete;

  // A value whose making throws leaves those made before it to the destructor.
  void make() {
    for (std::size_t i = 0; i < at_.size(); ++i)
      if (const ArgStage* s = fields_[i].stage) {
        void* p = arena_.allocate(s->size, s->align);
        s->make(p);
        at_[i] = p;
      }
  }

  void* operator[](std::size_t i) const { return at_[i]; }

 private:
  const ArgField* fields_;
  std::byte buffer_[256];
  std::pmr::monotonic_buffer_resource arena_{buffer_, sizeof buffer_};
  std::pmr::vector<void*> at_;
};
}  // namespace

std::optional<std::string> read_arg_fields(const ArgField* fields, const std::ptrdiff_t* offsets, std::size_t n,
                                           const ArgSource& src, void* out, IdFault fault, ArgsNote note) {
  auto* record = static_cast<unsigned char*>(out);
  // The ids given as text and the fields of a page type of their own wait here, in field
  // order, to be held in the record.
  Stages staged(fields, n);
  staged.make();
  std::optional<std::string> err;
  // Two passes in field order: the fields read first, then the others.
  for (const bool first : {true, false})
    for (std::size_t i = 0; i < n && !err; ++i) {
      const ArgField& f = fields[i];
      if ((f.flags & protocol::PageNotRead) || ((f.flags & protocol::PageReadFirst) != 0) != first) continue;
      const std::string key = page_key_of(f.key, f.page_key);
      err = read_arg_value(src, key, f.flags, *f.value, f.stage ? staged[i] : record + offsets[i]);
    }
  if (note && !err) note(src);
  for (const bool first : {true, false})
    for (std::size_t i = 0; i < n && !err; ++i) {
      const ArgField& f = fields[i];
      if (f.hold && f.hold_first == first) err = f.hold(staged[i], record + offsets[i], f.key, fault);
    }
  return err;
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
