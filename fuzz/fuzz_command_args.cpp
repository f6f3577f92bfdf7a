// Feeds arbitrary text to the reader of command arguments, as the page sends them: the
// invocation's text parsed once, then each argument read by the codec in field order.
// The input's first byte picks how repeated members are treated and which arguments
// record is read. Every record that reads is written as the page would send it again; that
// text must read to the same record (written again, the same text).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/app/command_rows.hpp"
#include "marnox/app/profiles.hpp"
#include "marnox/protocol/codec_impl.hpp"
#include "marnox/protocol/codec_types.hpp"
#include "marnox/protocol/updates.hpp"
#include "support/fuzz_support.hpp"

namespace marnox::app::fuzz_args {

// The shapes command bodies take: required, optional and defaulted members; records the
// page hands over whole; numbers, identifiers, times, lists and maps.
struct SettingsArgs {
  protocol::RemoteUpdateSettings settings;
};
MARNOX_RECORD(SettingsArgs, "SettingsArgs", field<&SettingsArgs::settings>());

struct ArtifactArgs {
  protocol::ClientArtifactInfo artifact;
  std::optional<std::string> token;
};
MARNOX_RECORD(ArtifactArgs, "ArtifactArgs", field<&ArtifactArgs::artifact>(),
              field<&ArtifactArgs::token>());

struct ProfileArgs {
  ConnectionProfileArg profile;
  std::optional<std::string> previous_name;
};
MARNOX_RECORD(ProfileArgs, "ProfileArgs", camel_case_keys, field<&ProfileArgs::profile>(),
              field<&ProfileArgs::previous_name>());

struct SessionArgs {
  std::string working_dir;
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> arguments;
  std::optional<protocol::Uuid> node_id;
  std::optional<std::uint16_t> cols;
  std::optional<std::uint16_t> rows;
  bool hidden = false;
  std::vector<std::string> tags;
  std::optional<std::int64_t> offset;
  std::optional<double> ratio;
  std::optional<protocol::UtcTime> since;
  std::map<std::string, std::string> env;
};
MARNOX_RECORD(SessionArgs, "SessionArgs", camel_case_keys, field<&SessionArgs::working_dir>(),
              field<&SessionArgs::name>(), field<&SessionArgs::arguments>(),
              field<&SessionArgs::node_id>(), field<&SessionArgs::cols>(),
              field<&SessionArgs::rows>(), field<&SessionArgs::hidden>(DefaultWhenMissing),
              field<&SessionArgs::tags>(DefaultWhenMissing), field<&SessionArgs::offset>(),
              field<&SessionArgs::ratio>(), field<&SessionArgs::since>(),
              field<&SessionArgs::env>(DefaultWhenMissing));

}  // namespace marnox::app::fuzz_args

MARNOX_CODEC_INSTANTIATE(marnox::app::fuzz_args::SettingsArgs)
MARNOX_CODEC_INSTANTIATE(marnox::app::fuzz_args::ArtifactArgs)
MARNOX_CODEC_INSTANTIATE(marnox::app::fuzz_args::ProfileArgs)
MARNOX_CODEC_INSTANTIATE(marnox::app::fuzz_args::SessionArgs)

namespace {

using namespace marnox::app;
using marnox::fuzz::require;

template <class A>
void check(std::string_view text, Repeats repeats) {
  A first;
  std::optional<std::string> err;
  {
    marnox::fuzz::AllocationWatch watch(text.size());
    ArgSource src("fuzz_command", std::string(text), false, repeats);
    err = read_args(src, first);
  }
  if (err) {
    require(err->starts_with("invalid args `"), "an argument failure that does not name its argument", *err);
    return;
  }
  const std::string written = marnox::protocol::to_json(first);
  A second;
  ArgSource again("fuzz_command", std::string(written), false, repeats);
  if (auto e = read_args(again, second)) marnox::fuzz::fail("written arguments do not read again", *e + "\n" + written);
  const std::string rewritten = marnox::protocol::to_json(second);
  require(rewritten == written, "written arguments read differently", written + "\n" + rewritten);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Repeats repeats = (data[0] & 1) ? Repeats::LastWins : Repeats::Refuse;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch ((data[0] >> 1) & 3) {
    case 0: check<fuzz_args::SettingsArgs>(text, repeats); break;
    case 1: check<fuzz_args::ArtifactArgs>(text, repeats); break;
    case 2: check<fuzz_args::ProfileArgs>(text, repeats); break;
    default: check<fuzz_args::SessionArgs>(text, repeats); break;
  }
  return 0;
}
