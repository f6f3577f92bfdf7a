#include "marnox/protocol/json_tree.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <cstring>
#include <memory>
#include <vector>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value.hpp>

#include "marnox/protocol/input_echo.hpp"
#include "marnox/protocol/text_format.hpp"

namespace marnox::protocol {

namespace bj = boost::json;

Document::Document(std::size_t expected_bytes, TreeMemory* memory)
    : upstream_(memory ? static_cast<std::pmr::memory_resource*>(memory) : std::pmr::new_delete_resource()),
      kept_(memory),
      block_size_(std::clamp(expected_bytes / 16, kMinBlock, kMaxBlock)) {}

Document::~Document() {
  for (const Block& b : blocks_)
    if (!b.released) upstream_->deallocate(b.p, b.size, alignof(std::max_align_t));
}

void* Document::Arena::do_allocate(std::size_t n, std::size_t align) {
  Document& d = doc_;
  auto at = [&] {
    const auto u = reinterpret_cast<std::uintptr_t>(d.cur_);
    return reinterpret_cast<std::byte*>((u + align - 1) & ~(std::uintptr_t{align} - 1));
  };
  std::byte* p = at();
  if (p > d.end_ || static_cast<std::size_t>(d.end_ - p) < n) {
    d.add_block(n + align);
    p = at();
  }
  d.cur_ = p + n;
  return p;
}

void Document::add_block(std::size_t at_least) {
  if (!blocks_.empty() && blocks_.size() % kBlocksPerSize == 0) block_size_ *= 2;
  // A larger request has a block of its own, which is then the one written on: the blocks
  // stay in the order of what they hold.
  const std::size_t size = std::max(block_size_, at_least);
  auto* p = static_cast<std::byte*>(upstream_->allocate(size, alignof(std::max_align_t)));
  blocks_.push_back({p, size, false});
  cur_ = p;
  end_ = p + size;
}

std::size_t Document::block_of(const void* p, std::size_t from) const {
  const auto* b = static_cast<const std::byte*>(p);
  for (std::size_t i = from; i < blocks_.size(); ++i)
    if (std::less_equal<>()(blocks_[i].p, b) && std::less<>()(b, blocks_[i].p + blocks_[i].size)) return i;
  return blocks_.size();
}

void Document::give_back(Block& b) {
  if (kept_) kept_->give_back(b.p, b.size, alignof(std::max_align_t));
  else upstream_->deallocate(b.p, b.size, alignof(std::max_align_t));
  b.released = true;
  ++released_;
}

void Document::release_between(const void* first, const void* last) {
  if (!first || !last) return;
  if (first != first_) {
    first_ = first;
    // Every block was written after the inline one; the block that holds `first` may hold
    // what came before it.
    const auto* f = static_cast<const std::byte*>(first);
    const bool in_inline = std::less_equal<>()(inline_, f) && std::less<>()(f, inline_ + sizeof inline_);
    const std::size_t k = in_inline ? 0 : block_of(first, 0);
    free_from_ = in_inline ? 0 : k == blocks_.size() ? k : k + 1;
    last_block_ = free_from_;
  }
  // The items were written one after another, so `last` is in the block of the one before
  // or a later one.
  const std::size_t k = block_of(last, last_block_);
  if (k == blocks_.size()) return;
  for (std::size_t i = std::max(last_block_, free_from_); i < k; ++i)
    if (!blocks_[i].released) give_back(blocks_[i]);
  last_block_ = k;
}

thread_local ListRelease tl_list_release;

namespace {

// The last of what an item's tree took: its own members or items, written when it closed.
const void* written_last(const Value& v) {
  if (v.kind() == Value::Kind::Object) return v.as_object().data();
  if (v.kind() == Value::Kind::Array) return v.as_array().data();
  return nullptr;
}

}  // namespace

void release_read_items(std::span<const Value> items, std::size_t i) {
  // The first item's block may hold what came before the list, and is kept.
  tl_list_release.doc->release_between(written_last(items[0]), written_last(items[i]));
}

ListReleaseScope::ListReleaseScope(const Value& root, Document& doc) : saved_(tl_list_release) {
  tl_list_release = {};
  if (root.kind() != Value::Kind::Object) return;
  const Value* largest = nullptr;
  for (const Member& m : root.as_object())
    if (m.value.kind() == Value::Kind::Array && (!largest || m.value.as_array().size() > largest->as_array().size()))
      largest = &m.value;
  if (largest && largest->as_array().size() >= kMinItems) tl_list_release = {largest->as_array().data(), &doc};
}

void TreeMemory::give_back(void* p, std::size_t n, std::size_t align) {
  auto it = std::find_if(lent_.begin(), lent_.end(), [p](const Block& b) { return b.p == p; });
  if (it != lent_.end()) {
    n = it->size;
    align = it->align;
    lent_.erase(it);
  }
  std::pmr::new_delete_resource()->deallocate(p, n, align);
}

void TreeMemory::fit(std::size_t text_bytes) {
  if (text_bytes < kept_bytes_ / kFitRatio) release();
}

void TreeMemory::release() {
  for (const Block& b : kept_) std::pmr::new_delete_resource()->deallocate(b.p, b.size, b.align);
  kept_.clear();
  kept_bytes_ = 0;
}

void* TreeMemory::do_allocate(std::size_t n, std::size_t align) {
  // The smallest kept block that fits and is no more than twice the size: a tree like the
  // last asks for blocks of the same sizes in the same order.
  auto best = kept_.end();
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->size < n || it->size / 2 > n || it->align < align) continue;
    if (best == kept_.end() || it->size < best->size) best = it;
  }
  Block b{nullptr, n, align};
  if (best != kept_.end()) {
    b = *best;
    kept_bytes_ -= b.size;
    kept_.erase(best);
  } else {
    b.p = std::pmr::new_delete_resource()->allocate(n, align);
  }
  lent_.push_back(b);
  return b.p;
}

void TreeMemory::do_deallocate(void* p, std::size_t n, std::size_t align) {
  auto it = std::find_if(lent_.begin(), lent_.end(), [p](const Block& b) { return b.p == p; });
  if (it == lent_.end()) {
    std::pmr::new_delete_resource()->deallocate(p, n, align);
    return;
  }
  kept_.push_back(*it);
  kept_bytes_ += it->size;
  lent_.erase(it);
}

std::string_view Document::copy_string(std::string_view s) {
  if (s.empty()) return {};
  auto* p = static_cast<char*>(arena_.allocate(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

TextPosition position_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  TextPosition pos;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      line_start = i + 1;
    }
  }
  pos.column = offset - line_start + 1;
  return pos;
}

std::string describe_value(const Value& v) {
  using detail::echo_input;
  std::string out;
  switch (v.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return echo_input("boolean", v.as_bool() ? "true" : "false", '`');
    case Value::Kind::U64: return echo_input("integer", std::to_string(v.as_u64()), '`');
    case Value::Kind::I64: return echo_input("integer", std::to_string(v.as_i64()), '`');
    case Value::Kind::F64:
      append_float_plain(out, v.as_f64());
      return echo_input("floating point", out, '`');
    case Value::Kind::String:
      append_debug_string(out, v.as_string());
      // The debug form's own quotes are the echo's.
      return echo_input("string", std::string_view(out).substr(1, out.size() - 2), '"');
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return out;
}

namespace {

constexpr unsigned kMaxDepth = 127;

// The values read but not yet placed, their containers still open, in chunks that never
// move: a list of 200,000 records is held without copying what came before, where a
// vector in the arena left every smaller copy behind as it doubled (touched pages the
// arena never reuses, a third of a list's tree). The first few sit in the handler, so a
// small message takes nothing for them; further chunks are kept for reuse until the end,
// and then go back to the C library: the records read from the tree are written into them.
// They never take a reader's kept blocks, which are the tree's: a chunk that took one would
// leave the tree to take a larger block for a smaller one, and what is kept would grow.
class PendingValues {
  static constexpr std::size_t kInline = 32;
  static constexpr std::size_t kChunkShift = 10;  // 1024 members, 24 KiB
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkShift;

 public:
  PendingValues() = default;
  PendingValues(const PendingValues&) = delete;
  PendingValues& operator=(const PendingValues&) = delete;
  ~PendingValues() {
    for (Member* c : chunks_) std::allocator<Member>().deallocate(c, kChunk);
  }
  std::size_t size() const { return size_; }
  void push_back(const Member& m) {
    if (size_ < kInline) {
      inline_[size_++] = m;
      return;
    }
    const std::size_t j = size_ - kInline;
    if ((j >> kChunkShift) == chunks_.size()) chunks_.push_back(std::allocator<Member>().allocate(kChunk));
    chunks_[j >> kChunkShift][j & (kChunk - 1)] = m;
    ++size_;
  }
  const Member& operator[](std::size_t i) const {
    if (i < kInline) return inline_[i];
    const std::size_t j = i - kInline;
    return chunks_[j >> kChunkShift][j & (kChunk - 1)];
  }
  // Drops the values from `n` on; their chunks stay for the next.
  void truncate(std::size_t n) { size_ = n; }

 private:
  Member inline_[kInline];
  std::vector<Member*> chunks_;
  std::size_t size_ = 0;
};

// Builds the tree from parser events. Pending values sit on `stack_` (key empty inside
// arrays) until their container closes and they move into the arena.
class TreeHandler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  TreeHandler(std::string_view input, Document& doc, EnvelopeScan* env, bool sorted_maps)
      : input_(input), doc_(doc), env_(env), sorted_maps_(sorted_maps), frames_(doc.arena()) {
    frames_.reserve(8);
  }

  std::optional<std::string> failure;  // an envelope error found by this handler
  Value root;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }

  bool on_array_begin(bj::error_code& ec) {
    if (!value_allowed(Value::make_array(nullptr, 0), ec)) return false;
    frames_.push_back({stack_.size(), take_key(), true});
    return true;
  }
  bool on_array_end(std::size_t, bj::error_code& ec) {
    const Frame f = frames_.back();
    frames_.pop_back();
    const std::size_t n = stack_.size() - f.start;
    if (env_ && frames_.empty() && !tag_seen_) return fail("missing field `" + std::string(env_->tag_key) + "`", ec);
    Value* items = nullptr;
    if (n) {
      items = static_cast<Value*>(doc_.arena()->allocate(n * sizeof(Value), alignof(Value)));
      for (std::size_t i = 0; i < n; ++i) new (items + i) Value(stack_[f.start + i].value);
    }
    stack_.truncate(f.start);
    return finish(f.key, Value::make_array(items, n));
  }
  bool on_object_begin(bj::error_code& ec) {
    if (!value_allowed(Value::make_object(nullptr, 0), ec)) return false;
    frames_.push_back({stack_.size(), take_key(), false});
    return true;
  }
  bool on_object_end(std::size_t, bj::error_code& ec) {
    const Frame f = frames_.back();
    frames_.pop_back();
    const std::size_t n = stack_.size() - f.start;
    if (env_ && frames_.empty() && !tag_seen_) return fail("missing field `" + std::string(env_->tag_key) + "`", ec);
    Member* members = nullptr;
    if (n) {
      members = static_cast<Member*>(doc_.arena()->allocate(n * sizeof(Member), alignof(Member)));
      for (std::size_t i = 0; i < n; ++i) new (members + i) Member(stack_[f.start + i]);
    }
    stack_.truncate(f.start);
    return finish(f.key, Value::make_object(members, sorted_maps_ ? as_sorted_map(members, n) : n));
  }

  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    add_part(s);
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code& ec) {
    const std::string_view text = settle_text(s);
    const Value v = Value::make_string(text);
    if (is_tag_slot()) {
      tag_seen_ = true;
      tag_pending_ = false;
      env_->tag = text;
      if (frames_.back().is_array) ++tag_elements_;
      return true;
    }
    if (!value_allowed(v, ec)) return false;
    return push(v);
  }
  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    add_part(s);
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code& ec) {
    key_ = settle_text(s);
    if (env_ && frames_.size() == 1 && key_ == env_->tag_key) {
      if (tag_seen_) return fail("duplicate field `" + std::string(env_->tag_key) + "`", ec);
      tag_pending_ = true;
    }
    return true;
  }
  bool on_number_part(bj::string_view s, bj::error_code&) {
    number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, bj::string_view text, bj::error_code& ec) {
    number_.clear();
    Value v;
    if (!text.empty() && text.front() == '-') {
      // A negative zero has no integer form; it stays the float it spells.
      v = i == 0 ? Value::make_f64(-0.0) : Value::make_i64(i);
    } else {
      v = Value::make_u64(static_cast<std::uint64_t>(i));
    }
    return scalar(v, ec);
  }
  bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code& ec) {
    number_.clear();
    return scalar(Value::make_u64(u), ec);
  }
  bool on_double(double d, bj::string_view text, bj::error_code& ec) {
    return scalar(Value::make_f64(exact_double(d, text)), ec);
  }
  bool on_bool(bool b, bj::error_code& ec) { return scalar(Value::make_bool(b), ec); }
  bool on_null(bj::error_code& ec) { return scalar(Value(), ec); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  struct Frame {
    std::size_t start;
    std::string_view key;
    bool is_array;
  };

  // The parser's own conversion is not correctly rounded (about one shortest-form double
  // in ten comes back as a neighbour), so the number's text is converted again. JSON's
  // number syntax is a subset of what from_chars reads. Past the double range from_chars
  // refuses and the parser's value (zero or infinity) stays.
  double exact_double(double parsed, bj::string_view last) {
    std::string_view text(last.data(), last.size());
    if (!number_.empty()) {
      number_.append(last.data(), last.size());
      text = number_;
    }
    double d = parsed;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) d = parsed;
    number_.clear();
    return d;
  }

  // Orders an object's members by key and keeps the last of each repeated key; the number
  // of members left. The place a repeated key's last value took is left unused.
  static std::size_t as_sorted_map(Member* members, std::size_t n) {
    if (n < 2) return n;
    std::stable_sort(members, members + n, [](const Member& a, const Member& b) { return a.key() < b.key(); });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (i + 1 == n || members[i + 1].key() != members[i].key()) members[kept++] = members[i];
    return kept;
  }

  bool fail(std::string text, bj::error_code& ec) {
    failure = std::move(text);
    ec = bj::error::syntax;
    return false;
  }

  bool in_input(bj::string_view s) const {
    return s.data() >= input_.data() && s.data() + s.size() <= input_.data() + input_.size();
  }

  // Parts that follow each other in the input stay one view; anything else (unescaped
  // text) is gathered in buf_.
  void add_part(bj::string_view s) {
    if (s.empty()) return;
    if (!in_buf_) {
      if (view_.empty() && in_input(s)) {
        view_ = {s.data(), s.size()};
        return;
      }
      if (!view_.empty() && s.data() == view_.data() + view_.size() && in_input(s)) {
        view_ = {view_.data(), view_.size() + s.size()};
        return;
      }
      buf_.assign(view_);
      view_ = {};
      in_buf_ = true;
    }
    buf_.append(s.data(), s.size());
  }

  // A string view into the input where possible, else a copy in the arena.
  std::string_view settle_text(bj::string_view s) {
    add_part(s);
    if (!in_buf_) {
      const std::string_view out = view_;
      view_ = {};
      return out;
    }
    const std::string_view out = doc_.copy_string(buf_);
    buf_.clear();
    in_buf_ = false;
    return out;
  }

  std::string_view take_key() {
    const std::string_view k = key_;
    key_ = {};
    return k;
  }

  // The value about to be read stands where the envelope expects its tag.
  bool is_tag_slot() const {
    if (!env_ || frames_.size() != 1) return false;
    if (frames_.back().is_array) return !tag_seen_;
    return tag_pending_;
  }

  // Checks envelope rules for a value about to be read (scalar or container start).
  bool value_allowed(const Value& v, bj::error_code& ec) {
    if (!env_) return true;
    if (frames_.empty()) {
      if (v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Object) {
        env_->array_form = v.kind() == Value::Kind::Array;
        return true;
      }
      return fail("invalid type: " + describe_value(v) + ", expected internally tagged enum " +
                      std::string(env_->enum_name),
                  ec);
    }
    if (is_tag_slot()) return fail("invalid type: " + describe_value(v) + ", expected variant identifier", ec);
    return true;
  }

  bool scalar(const Value& v, bj::error_code& ec) {
    if (!value_allowed(v, ec)) return false;
    return push(v);
  }

  bool push(const Value& v) {
    if (frames_.empty()) {
      root = v;
      return true;
    }
    stack_.push_back(Member(frames_.back().is_array ? std::string_view{} : take_key(), v, *doc_.arena()));
    return true;
  }

  bool finish(std::string_view key, const Value& v) {
    if (frames_.empty()) {
      root = v;
      return true;
    }
    stack_.push_back(Member(frames_.back().is_array ? std::string_view{} : key, v, *doc_.arena()));
    return true;
  }

  std::string_view input_;
  Document& doc_;
  EnvelopeScan* env_;
  bool sorted_maps_;
  PendingValues stack_;
  std::pmr::vector<Frame> frames_;
  std::string buf_;
  std::string number_;  // the earlier parts of a number split across input chunks
  std::string_view view_;
  bool in_buf_ = false;
  std::string_view key_;
  bool tag_seen_ = false;
  bool tag_pending_ = false;
  unsigned tag_elements_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string syntax_text(const bj::error_code& ec) {
  if (ec == bj::error::too_deep) return "recursion limit exceeded";
  if (ec == bj::error::incomplete) return "EOF while parsing a value";
  return ec.message();
}

}  // namespace

namespace {

std::optional<DecodeError> parse_text(std::string_view text, Document& doc, EnvelopeScan* env, bool sorted_maps,
                                      std::optional<TextPosition>& trailing) {
  trailing.reset();
  std::size_t first = 0;
  while (first < text.size() && is_blank(text[first])) ++first;
  if (first == text.size()) return DecodeError{"EOF while parsing a value", position_of(text, first)};
  const char c = text[first];
  if (!(c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
        c == 'n'))
    return DecodeError{"expected value", position_of(text, first)};
  // A bare word that is none of the three ("nope", "nan") is no value either; the reader
  // below would call it a syntax error. A word cut short by the end of the text ("tru")
  // is left to the reader, which reports the end.
  if (c == 't' || c == 'f' || c == 'n') {
    std::string_view word = "null";
    if (c == 't') word = "true";
    if (c == 'f') word = "false";
    if (!word.starts_with(text.substr(first, word.size()))) return DecodeError{"expected value", position_of(text, first)};
  }

  bj::parse_options opts;
  opts.max_depth = kMaxDepth;
  bj::basic_parser<TreeHandler> parser(opts, text, doc, env, sorted_maps);
  bj::error_code ec;
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    auto& h = parser.handler();
    if (h.failure) return DecodeError{std::move(*h.failure), position_of(text, used)};
    return DecodeError{syntax_text(ec), position_of(text, used)};
  }
  doc.set_root(parser.handler().root);
  std::size_t rest = used;
  while (rest < text.size() && is_blank(text[rest])) ++rest;
  if (rest < text.size()) trailing = position_of(text, rest);
  return std::nullopt;
}

}  // namespace

std::optional<DecodeError> parse_tree(std::string_view text, Document& doc, EnvelopeScan* env,
                                      std::optional<TextPosition>& trailing) {
  return parse_text(text, doc, env, false, trailing);
}

std::optional<DecodeError> parse_value_tree(std::string_view text, Document& doc,
                                            std::optional<TextPosition>& trailing) {
  return parse_text(text, doc, nullptr, true, trailing);
}

namespace {

Value build(const bj::value& jv, Document& doc) {
  switch (jv.kind()) {
    case bj::kind::null: return Value();
    case bj::kind::bool_: return Value::make_bool(jv.get_bool());
    case bj::kind::int64: {
      const auto i = jv.get_int64();
      return i >= 0 ? Value::make_u64(static_cast<std::uint64_t>(i)) : Value::make_i64(i);
    }
    case bj::kind::uint64: return Value::make_u64(jv.get_uint64());
    case bj::kind::double_: return Value::make_f64(jv.get_double());
    case bj::kind::string: {
      const auto& s = jv.get_string();
      return Value::make_string(doc.copy_string({s.data(), s.size()}));
    }
    case bj::kind::array: {
      const auto& a = jv.get_array();
      auto* items = a.empty() ? nullptr
                              : static_cast<Value*>(doc.arena()->allocate(a.size() * sizeof(Value), alignof(Value)));
      for (std::size_t i = 0; i < a.size(); ++i) new (items + i) Value(build(a[i], doc));
      return Value::make_array(items, a.size());
    }
    case bj::kind::object: {
      const auto& o = jv.get_object();
      auto* members = o.empty() ? nullptr
                                : static_cast<Member*>(doc.arena()->allocate(o.size() * sizeof(Member), alignof(Member)));
      std::size_t i = 0;
      for (const auto& kv : o) {
        new (members + i) Member(doc.copy_string({kv.key().data(), kv.key().size()}), build(kv.value(), doc), *doc.arena());
        ++i;
      }
      return Value::make_object(members, o.size());
    }
  }
  return Value();
}

}  // namespace

Value tree_from_json_value(const boost::json::value& jv, Document& doc) { return build(jv, doc); }

}  // namespace marnox::protocol
