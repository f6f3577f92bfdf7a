// Feeds arbitrary bytes as the payloads of output frames to the reader's one-pass writer of
// "kolm:output". The first byte says where the input is cut into two frames, so a
// character may straddle them, as it can between two frames of a node. A frame is taken
// exactly when its payload is UTF-8 on its own; its JSON form is what boost::json writes;
// its page form is that text with every character outside ASCII escaped (what the page
// was handed before), only ASCII, and the same value; a refused frame leaves the batch as
// it was, and a later frame never changes an earlier event.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include "gtk/bridge_scripts.hpp"
#include "marnox/app/output_payload.hpp"
#include "marnox/base/utf8.hpp"
#include "support/fuzz_support.hpp"

namespace json = boost::json;
using marnox::fuzz::require;
using marnox::web::EventBatch;
namespace ws = marnox::app::ws;

namespace {

constexpr std::uint64_t kSeq = 0x0102030405060708ull;

marnox::protocol::Uuid session() {
  std::uint8_t b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(0xa0 + i);
  return marnox::protocol::Uuid::from_bytes(b);
}

std::string frame(std::string_view data) {
  std::string f(1, '\x01');
  const auto id = session();
  f.append(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size());
  for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((kSeq >> (8 * i)) & 0xFF));
  f.append(data);
  return f;
}

std::string expected_json(std::string_view data) {
  return R"({"data":)" + json::serialize(json::string(data.data(), data.size())) +
         R"(,"seq":72623859790382856,"session_id":"a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf"})";
}

bool ascii_only(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  const std::size_t cut = bytes[0] % (input.size() + 1);
  const std::string_view parts[] = {input.substr(0, cut), input.substr(cut), input};
  EventBatch as_json, as_page;
  std::vector<std::string> want_json, want_page;  // the events each batch must hold, in order
  for (const auto data : parts) {
    const bool valid = marnox::base::utf8::is_valid(data);
    const std::size_t json_bytes = as_json.bytes(), page_bytes = as_page.bytes();
    const auto j = ws::append_output_event(as_json, frame(data), EventBatch::Form::Json);
    const auto p = ws::append_output_event(as_page, frame(data), EventBatch::Form::Page);
    require(j == (valid ? ws::OutputFrame::Appended : ws::OutputFrame::NotUtf8), "the JSON form takes text it should not, or refuses UTF-8");
    require(p == j, "the page's form decides otherwise than the JSON form");
    if (!valid) {
      require(as_json.bytes() == json_bytes && as_page.bytes() == page_bytes, "a refused frame changed its batch");
      continue;
    }
    want_json.push_back(expected_json(data));
    require(ws::output_event_json(data, kSeq, session()) == want_json.back(), "the payload alone differs from the batch's");
    std::string page;
    marnox::web::gtk::append_ascii(page, want_json.back());
    want_page.push_back(std::move(page));
  }
  require(as_json.size() == want_json.size() && as_page.size() == want_page.size(), "events lost or made up");
  for (std::size_t i = 0; i < want_json.size(); ++i) {
    require(as_json[i].name == "kolm:output" && as_page[i].name == "kolm:output", "an event under another name");
    require(as_json[i].form == EventBatch::Form::Json && as_page[i].form == EventBatch::Form::Page, "an event of the wrong form");
    require(as_json[i].payload == want_json[i], "the JSON form is not what boost::json writes", as_json[i].payload);
    require(as_page[i].payload == want_page[i], "the page's form is not the escaped JSON form", as_page[i].payload);
    require(ascii_only(as_page[i].payload), "the page's form holds a byte outside ASCII");
    boost::system::error_code ec;
    const auto read = json::parse(as_page[i].payload, ec);
    require(!ec && read == json::parse(want_json[i]), "the page's form reads as another value", as_page[i].payload);
  }
  return 0;
}
