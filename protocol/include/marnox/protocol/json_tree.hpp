#pragma once
// The buffered JSON tree that records are read from: member order and repeated members
// are kept, and numbers stay unsigned, signed or floating as written. Strings and child
// lists live in the arena of the Document (or point into the parsed text), so a tree is
// only valid while both are alive.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

class Member;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

  Value() = default;
  static Value make_bool(bool b) { Value v(Kind::Bool); v.p_.b = b; return v; }
  static Value make_u64(std::uint64_t u) { Value v(Kind::U64); v.p_.u = u; return v; }
  static Value make_i64(std::int64_t i) { Value v(Kind::I64); v.p_.i = i; return v; }
  static Value make_f64(double f) { Value v(Kind::F64); v.p_.f = f; return v; }
  static Value make_string(std::string_view s) {
    Value v(Kind::String, s.size()); v.p_.s = s.data(); return v;
  }
  static Value make_array(const Value* items, std::size_t n) {
    Value v(Kind::Array, n); v.p_.a = items; return v;
  }
  static Value make_object(const Member* members, std::size_t n) {
    Value v(Kind::Object, n); v.p_.o = members; return v;
  }

  Kind kind() const { return static_cast<Kind>(kind_size_ & kKindMask); }
  bool is_null() const { return kind() == Kind::Null; }
  bool as_bool() const { return p_.b; }
  std::uint64_t as_u64() const { return p_.u; }
  std::int64_t as_i64() const { return p_.i; }
  double as_f64() const { return p_.f; }
  std::string_view as_string() const { return {p_.s, size()}; }
  std::span<const Value> as_array() const { return {p_.a, size()}; }
  std::span<const Member> as_object() const;

 private:
  friend class Member;
  // The kind in the low bits, the length of the key of the member holding the value above
  // it, and the size of a string, array or object at the top: a large list's tree is mostly
  // values and members, and 16 bytes a value and 24 a member take a fifth and then a quarter
  // off them. 40 bits of size are far more than a text can hold.
  static constexpr unsigned kKindBits = 4, kKeyBits = 20, kSizeShift = kKindBits + kKeyBits;
  static constexpr std::uint64_t kKindMask = (std::uint64_t{1} << kKindBits) - 1;
  static constexpr std::uint64_t kKeyMask = ((std::uint64_t{1} << kKeyBits) - 1) << kKindBits;

  explicit Value(Kind k, std::uint64_t size = 0) : kind_size_(size << kSizeShift | static_cast<std::uint8_t>(k)) {}
  std::size_t size() const { return static_cast<std::size_t>(kind_size_ >> kSizeShift); }
  std::uint64_t kind_size_ = 0;
  union {
    bool b;
    std::uint64_t u;
    std::int64_t i;
    double f;
    const char* s;
    const Value* a;
    const Member* o;
  } p_{};
};

// A key and its value, the key's length in the value's word. A key too long for it (a
// megabyte and more) is reached through a view of it kept in the arena.
class Member {
 public:
  Member() = default;
  // `arena` keeps the view of a long key; nothing else is taken from it.
  Member(std::string_view key, const Value& v, std::pmr::memory_resource& arena) : value(v) {
    value.kind_size_ &= ~Value::kKeyMask;
    std::size_t n = key.size();
    key_ = key.data();
    if (n >= kLongKey) {
      key_ = static_cast<const char*>(static_cast<void*>(new (arena.allocate(sizeof key, alignof(std::string_view)))
                                                              std::string_view(key)));
      n = kLongKey;
    }
    value.kind_size_ |= static_cast<std::uint64_t>(n) << Value::kKindBits;
  }

  std::string_view key() const {
    const auto n = static_cast<std::size_t>((value.kind_size_ & Value::kKeyMask) >> Value::kKindBits);
    if (n != kLongKey) [[likely]]
      return {key_, n};
    return *static_cast<const std::string_view*>(static_cast<const void*>(key_));
  }

  // The key's length at which it is kept apart.
  static constexpr std::size_t kLongKey = (std::size_t{1} << Value::kKeyBits) - 1;

  Value value;

 private:
  const char* key_ = nullptr;
};

inline std::span<const Member> Value::as_object() const { return {p_.o, size()}; }

static_assert(sizeof(Value) == 16 && sizeof(Member) == 24);

// The memory of the trees one reader parses, one after another: the blocks of a tree are
// kept when it is done and lent again to the next. A large list's tree is larger than its
// text, and a block of that size that goes back to the C library is fresh memory the next
// time (each page a fault on its first touch, on whichever thread reads next). What is kept
// is bounded by fit(). The blocks of a list's items read one by one (ListRelease) and the
// pending values' chunks go to the C library instead, as soon as they are done: the records
// read from the tree are written into them, and the tree and the records are never both
// whole at once. One reader at a time; not thread-safe.
class TreeMemory : public std::pmr::memory_resource {
 public:
  TreeMemory() = default;
  TreeMemory(const TreeMemory&) = delete;
  TreeMemory& operator=(const TreeMemory&) = delete;
  ~TreeMemory() override { release(); }

  // Before a text of `text_bytes` is read: a text this much smaller than the one the kept
  // blocks were taken for would use few of them, so they all go back. A ping or a small
  // message after a large list is such a text, and a link's pongs come every few seconds,
  // so an idle link does not keep a large list's memory for long.
  void fit(std::size_t text_bytes);
  void release();
  // A block lent out that goes to the C library rather than back here: the part of a tree
  // already read, freed for the records read from it.
  void give_back(void* p, std::size_t n, std::size_t align);
  std::size_t kept_bytes() const { return kept_bytes_; }

  // A text under 1/kFitRatio of the kept bytes gives them back.
  static constexpr std::size_t kFitRatio = 8;

 private:
  struct Block {
    void* p;
    std::size_t size;
    std::size_t align;
  };
  void* do_allocate(std::size_t n, std::size_t align) override;
  void do_deallocate(void* p, std::size_t n, std::size_t align) override;
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }

  std::vector<Block> kept_;  // free, for the next tree
  std::vector<Block> lent_;  // in use, each with its true size (a lent block may be larger than asked)
  std::size_t kept_bytes_ = 0;
};

// Owns the memory of one parsed tree: an arena of blocks of one size (doubled every
// kBlocksPerSize blocks), so that the blocks follow each other in the order the tree was
// written, which is the text's order.
class Document {
 public:
  // `expected_bytes` (the text's size) sizes the blocks taken beyond the inline one: a
  // sixteenth of it, so that little of the last block goes unused. They come from `memory`
  // (a reader's TreeMemory) or else the C library.
  explicit Document(std::size_t expected_bytes = 0, TreeMemory* memory = nullptr);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  std::pmr::memory_resource* arena() { return &arena_; }
  std::string_view copy_string(std::string_view s);
  const Value& root() const { return root_; }
  void set_root(const Value& v) { root_ = v; }

  // Gives back to the C library every block written after `first` and before `last` was:
  // the items of a list between two of its items, once read. Either may be outside the
  // blocks (nothing then goes back).
  void release_between(const void* first, const void* last);

  std::size_t block_count() const { return blocks_.size(); }
  std::size_t released_blocks() const { return released_; }

  static constexpr std::size_t kBlocksPerSize = 16;
  static constexpr std::size_t kMinBlock = std::size_t{4} << 10;
  static constexpr std::size_t kMaxBlock = std::size_t{4} << 20;

 private:
  class Arena : public std::pmr::memory_resource {
   public:
    explicit Arena(Document& doc) : doc_(doc) {}

   private:
    void* do_allocate(std::size_t n, std::size_t align) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
    Document& doc_;
  };
  struct Block {
    std::byte* p;
    std::size_t size;
    bool released;
  };
  void add_block(std::size_t at_least);
  // The block holding `p`, searched from `from` on; blocks_.size() if none.
  std::size_t block_of(const void* p, std::size_t from) const;
  void give_back(Block& b);

  // Small messages fit in the inline block and need no allocation for their tree.
  alignas(std::max_align_t) std::byte inline_[2048];
  std::byte* cur_ = inline_;
  std::byte* end_ = inline_ + sizeof inline_;
  std::pmr::memory_resource* upstream_;
  TreeMemory* kept_;
  std::vector<Block> blocks_;
  std::size_t block_size_;
  std::size_t released_ = 0;
  // For the `first` last asked for: the first block that may go back, and the block of the
  // last `last`, where the next is searched from.
  const void* first_ = nullptr;
  std::size_t free_from_ = 0;
  std::size_t last_block_ = 0;
  Arena arena_{*this};
  Value root_;
};

// The one list (per thread) whose items are read once each, in order, and nothing else
// of the tree after them: a message's largest list, which is most of its tree. What its
// items took goes back as they are read, so that the tree and the records read from it are
// not both whole at once.
struct ListRelease {
  const Value* items = nullptr;
  Document* doc = nullptr;
};
extern thread_local ListRelease tl_list_release;

// After item `i` of `items` was read.
void release_read_items(std::span<const Value> items, std::size_t i);
inline void item_read(std::span<const Value> items, std::size_t i) {
  if (items.data() == tl_list_release.items) release_read_items(items, i);
}

// Arms the release for the largest list among the members of `root` (an object), for the
// scope of the read.
class ListReleaseScope {
 public:
  ListReleaseScope(const Value& root, Document& doc);
  ~ListReleaseScope() { tl_list_release = saved_; }
  ListReleaseScope(const ListReleaseScope&) = delete;
  ListReleaseScope& operator=(const ListReleaseScope&) = delete;

  // A list shorter than this is not worth the checks.
  static constexpr std::size_t kMinItems = 256;

 private:
  ListRelease saved_;
};

// What the top-level message reader needs to know, and learns, about the envelope.
struct EnvelopeScan {
  std::string_view tag_key;        // "type"
  std::string_view enum_name;      // "ServerMessage"
  bool array_form = false;         // out
  std::string_view tag;            // out: the unescaped tag text
};

// Parses `text` into `doc`. With `env`, the top level must be an envelope: its tag member
// (object form) or first element (array form) is taken out and checked, and the root is
// the rest. Returns the syntax or tag error (with position); on success `trailing` holds
// the position of the first non-blank byte after the value, if any.
std::optional<DecodeError> parse_tree(std::string_view text, Document& doc, EnvelopeScan* env,
                                      std::optional<TextPosition>& trailing);

// Parses `text` as a JSON value holds it once parsed: each object a sorted map, one member
// per key in ascending byte order of the keys, a repeated key keeping its last value. A
// record read from such a tree (a command's arguments, as the page's parse of them leaves
// them) meets its keys once each and in name order. The syntax errors and `trailing` are
// parse_tree's.
std::optional<DecodeError> parse_value_tree(std::string_view text, Document& doc, std::optional<TextPosition>& trailing);

// Builds a tree from a boost::json::value, its members in the value's order.
Value tree_from_json_value(const boost::json::value& jv, Document& doc);

// The name of a found value in error texts: string "x", integer `5`, floating point
// `1.5`, boolean `true`, null, sequence, map.
std::string describe_value(const Value& v);

TextPosition position_of(std::string_view text, std::size_t offset);

}  // namespace marnox::protocol
