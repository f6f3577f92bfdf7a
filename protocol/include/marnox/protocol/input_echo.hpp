#pragma once
// What the reader's error texts show of the values they found in the input. Names from the
// codec's own tables (field keys, tags, the accepted names listed after "expected") are
// always shown whole; only what the input gave is shortened or left out.
#include <string>
#include <string_view>

namespace marnox::protocol {

// While one is alive on the calling thread, each value taken from the input appears in an
// error text cut to its first 8 bytes and followed by its length, "...(N bytes)": the form
// a log may keep of what a node sent (frames carry tokens, codes and file contents).
class ShortenedInputValues {
 public:
  ShortenedInputValues();
  ~ShortenedInputValues();
  ShortenedInputValues(const ShortenedInputValues&) = delete;
  ShortenedInputValues& operator=(const ShortenedInputValues&) = delete;
};

// While one is alive on the calling thread, error texts name only the kind of a value taken
// from the input ("invalid type: integer, expected a string"), never the value: a field that
// holds a secret is read inside one. Wins over ShortenedInputValues.
class HiddenInputValues {
 public:
  HiddenInputValues();
  ~HiddenInputValues();
  HiddenInputValues(const HiddenInputValues&) = delete;
  HiddenInputValues& operator=(const HiddenInputValues&) = delete;
};

namespace detail {
// A value from the input as an error text shows it: "{what} {quote}{inner}{quote}", with
// `inner` shortened or the quoted part left out as the scopes above say.
std::string echo_input(std::string_view what, std::string_view inner, char quote);
}  // namespace detail

}  // namespace marnox::protocol
