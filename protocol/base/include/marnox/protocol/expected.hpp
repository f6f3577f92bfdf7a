#pragma once
// A value or an error, for library code that reports failures as values (C++20 has no
// std::expected). Error is usually a human sentence (std::string) or a typed error.
// Dropping one unread drops its error too, so it is [[nodiscard]].
#include <cassert>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace marnox {

template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
  return {std::forward<E>(e)};
}

// The value or the error in a union of their own; why it is no std::variant: the README,
// "Build cost". It behaves as a std::variant<T, E> does: the alternative it holds is copied,
// moved and assigned as the variant's would be (assigned in place when both hold the same
// one), a copy exists when both types can be copied, and reaching the one it does not hold
// throws std::bad_variant_access where assertions are off.
template <class T, class E = std::string>
class [[nodiscard]] Expected {
  static constexpr bool kNothrowMove = std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_constructible_v<E>;
  static constexpr bool kCopyable = std::is_copy_constructible_v<T> && std::is_copy_constructible_v<E>;
  static constexpr bool kNothrowMoveAssign =
      kNothrowMove && std::is_nothrow_move_assignable_v<T> && std::is_nothrow_move_assignable_v<E>;

 public:
  Expected(T v) : holds_(Holds::Value) { std::construct_at(std::addressof(value_), std::move(v)); }
  template <class G>
  Expected(Unexpected<G> u) : holds_(Holds::Error) {
    std::construct_at(std::addressof(error_), E(std::move(u.error)));
  }
  Expected(const Expected& o) requires kCopyable
      : holds_(o.holds_) {
    if (holds_ == Holds::Value) std::construct_at(std::addressof(value_), o.value_);
    else if (holds_ == Holds::Error) std::construct_at(std::addressof(error_), o.error_);
  }
  Expected(Expected&& o) noexcept(kNothrowMove) : holds_(o.holds_) {
    if (holds_ == Holds::Value) std::construct_at(std::addressof(value_), std::move(o.value_));
    else if (holds_ == Holds::Error) std::construct_at(std::addressof(error_), std::move(o.error_));
  }
  Expected& operator=(const Expected& o) requires kCopyable {
    if (this == &o) return *this;
    if (holds_ == o.holds_ && holds_ == Holds::Value) value_ = o.value_;
    else if (holds_ == o.holds_ && holds_ == Holds::Error) error_ = o.error_;
    else {
      // As the variant: the copy is made before this one's alternative is given up.
      Expected copy(o);
      destroy();
      construct_from(std::move(copy));
    }
    return *this;
  }
  Expected& operator=(Expected&& o) noexcept(kNothrowMoveAssign) {
    if (this == &o) return *this;
    if (holds_ == o.holds_ && holds_ == Holds::Value) value_ = std::move(o.value_);
    else if (holds_ == o.holds_ && holds_ == Holds::Error) error_ = std::move(o.error_);
    else {
      destroy();
      construct_from(std::move(o));
    }
    return *this;
  }
  ~Expected() { destroy(); }

  bool has_value() const { return holds_ == Holds::Value; }
  explicit operator bool() const { return has_value(); }
  T& value() & {
    assert(has_value());
    if (!has_value()) throw std::bad_variant_access();
    return value_;
  }
  const T& value() const& {
    assert(has_value());
    if (!has_value()) throw std::bad_variant_access();
    return value_;
  }
  T&& value() && {
    assert(has_value());
    if (!has_value()) throw std::bad_variant_access();
    return std::move(value_);
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  E& error() & {
    assert(!has_value());
    if (holds_ != Holds::Error) throw std::bad_variant_access();
    return error_;
  }
  const E& error() const& {
    assert(!has_value());
    if (holds_ != Holds::Error) throw std::bad_variant_access();
    return error_;
  }

 private:
  // Nothing only once a move or copy into this threw while its alternative changed: as the
  // variant is then valueless, it holds neither and has nothing to destroy.
  enum class Holds : unsigned char {
    Value,
    Error,
    Nothing,
  };

  void destroy() noexcept {
    if (holds_ == Holds::Value) std::destroy_at(std::addressof(value_));
    else if (holds_ == Holds::Error) std::destroy_at(std::addressof(error_));
    holds_ = Holds::Nothing;
  }
  // Into storage that holds nothing (after destroy()).
  void construct_from(Expected&& o) {
    if (o.holds_ == Holds::Value) std::construct_at(std::addressof(value_), std::move(o.value_));
    else if (o.holds_ == Holds::Error) std::construct_at(std::addressof(error_), std::move(o.error_));
    holds_ = o.holds_;
  }

  Holds holds_;
  union {
    T value_;
    E error_;
  };
};

// Success without a value.
struct Unit {
  bool operator==(const Unit&) const = default;
};
template <class E = std::string>
using Status = Expected<Unit, E>;

}  // namespace marnox
