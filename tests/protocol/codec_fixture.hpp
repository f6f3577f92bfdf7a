#pragma once
// Small message types for the codec tests. The enumeration that plays the node's message
// set is named "ServerMessage" in texts so that error texts read as they do on the link.
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"

namespace codec_test {

using marnox::protocol::Base64Bytes;
using marnox::protocol::JsonValue;
using marnox::protocol::ThreeState;
using marnox::protocol::UtcTime;
using marnox::protocol::Uuid;

enum class Level { Info, Warning };
MARNOX_UNIT_ENUM(Level, "ClientNoticeLevel", unit<Level::Info>(),
                 unit<Level::Warning>())

enum class Code { ClusterOwnerLookup, OutputLagged, OutputBackpressure };
MARNOX_UNIT_ENUM(Code, "ClientNoticeCode", unit<Code::ClusterOwnerLookup>(),
                 unit<Code::OutputLagged>(),
                 unit<Code::OutputBackpressure>())

struct Notice {
  Level level{};
  Code code{};
  std::string message;
  std::optional<std::string> detail;
  std::optional<Uuid> session_id;
  bool operator==(const Notice&) const = default;
};
MARNOX_RECORD(Notice, "ClientNotice", field<&Notice::level>(), field<&Notice::code>(),
              field<&Notice::message>(), field<&Notice::detail>(OmitWhenAbsent),
              field<&Notice::session_id>(OmitWhenAbsent))

struct KindApp {
  std::optional<std::string> platform;
  std::optional<std::string> app_version;
  bool operator==(const KindApp&) const = default;
};
MARNOX_RECORD(KindApp, "App", field<&KindApp::platform>(ArrayDefault),
              field<&KindApp::app_version>(ArrayDefault))
struct KindCli {
  std::optional<std::string> platform;
  bool operator==(const KindCli&) const = default;
};
MARNOX_RECORD(KindCli, "Cli", field<&KindCli::platform>(ArrayDefault))
struct ClientKind : std::variant<KindApp, KindCli> {
  using variant::variant;
};
MARNOX_TAGGED(ClientKind, "ClientKind", "kind", alt<KindApp>("app"), alt<KindCli>("cli"))

// ---- the message set --------------------------------------------------------------------

struct ErrorMsg {
  std::string message;
  bool operator==(const ErrorMsg&) const = default;
};
MARNOX_RECORD(ErrorMsg, "Error", field<&ErrorMsg::message>())

struct KeepaliveAck {
  bool operator==(const KeepaliveAck&) const = default;
};
MARNOX_RECORD(KeepaliveAck, "KeepaliveAck")

struct Output {
  Uuid session_id;
  std::uint64_t seq = 0;
  std::string data;
  bool operator==(const Output&) const = default;
};
MARNOX_RECORD(Output, "Output", field<&Output::session_id>(),
              field<&Output::seq>(DefaultWhenMissing), field<&Output::data>())

struct AuthResult {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::string> cluster_token;
  std::optional<std::string> node_name;
  bool operator==(const AuthResult&) const = default;
};
MARNOX_RECORD(AuthResult, "AuthResult", field<&AuthResult::success>(),
              field<&AuthResult::message>(ArrayDefault),
              field<&AuthResult::cluster_token>(OmitWhenAbsent | Masked),
              field<&AuthResult::node_name>(OmitWhenAbsent))

struct NoteError {
  std::optional<std::string> node_id;
  std::string message;
  bool operator==(const NoteError&) const = default;
};
MARNOX_RECORD(NoteError, "NoteError", field<&NoteError::node_id>(), field<&NoteError::message>())

struct Numbers {
  std::uint16_t small = 0;
  std::int32_t signed32 = 0;
  std::uint64_t big = 0;
  std::int64_t signed64 = 0;
  double ratio = 0;
  bool flag = false;
  bool operator==(const Numbers&) const = default;
};
MARNOX_RECORD(Numbers, "Numbers", field<&Numbers::small>(DefaultWhenMissing),
              field<&Numbers::signed32>(DefaultWhenMissing),
              field<&Numbers::big>(DefaultWhenMissing),
              field<&Numbers::signed64>(DefaultWhenMissing),
              field<&Numbers::ratio>(DefaultWhenMissing), field<&Numbers::flag>(DefaultWhenMissing))

struct Typed {
  std::optional<Uuid> id;
  std::optional<UtcTime> at;
  std::vector<std::string> names;
  std::map<std::string, std::uint32_t> counts;
  std::optional<Notice> notice;
  std::optional<ClientKind> client_kind;
  std::optional<Level> level;
  std::optional<JsonValue> extra;
  bool operator==(const Typed&) const = default;
};
MARNOX_RECORD(Typed, "Typed", field<&Typed::id>(), field<&Typed::at>(),
              field<&Typed::names>(DefaultWhenMissing), field<&Typed::counts>(DefaultWhenMissing),
              field<&Typed::notice>(), field<&Typed::client_kind>(),
              field<&Typed::level>(), field<&Typed::extra>())

struct FsChunk {
  Base64Bytes data;
  std::uint64_t offset = 0;
  bool truncated = false;
  bool operator==(const FsChunk&) const = default;
};
MARNOX_RECORD(FsChunk, "FsChunk", field<&FsChunk::data>(), field<&FsChunk::offset>(),
              field<&FsChunk::truncated>(OmitWhenEmpty | DefaultWhenMissing))

struct ClusterConfig {
  std::unordered_map<std::string, std::string> keyboard_shortcuts;
  std::optional<std::string> cluster_token;
  bool operator==(const ClusterConfig&) const = default;
};
MARNOX_RECORD(ClusterConfig, "ClusterConfig",
              field<&ClusterConfig::keyboard_shortcuts>(DefaultWhenMissing),
              field<&ClusterConfig::cluster_token>(Masked))

struct Unknown {
  bool operator==(const Unknown&) const = default;
};
MARNOX_RECORD(Unknown, "Unknown")

struct Message : std::variant<ErrorMsg, KeepaliveAck, Output, AuthResult, NoteError, Numbers, Typed, FsChunk,
                              ClusterConfig, Unknown> {
  using variant::variant;
};
MARNOX_TAGGED(Message, "ServerMessage", "type", alt<ErrorMsg>("error"), alt<KeepaliveAck>("keepalive_ack"),
              alt<Output>("output"), alt<AuthResult>("auth_result"), alt<NoteError>("note_error"),
              alt<Numbers>("numbers"), alt<Typed>("typed"), alt<FsChunk>("fs_chunk"),
              alt<ClusterConfig>("cluster_config"), catch_all<Unknown>("unknown"))

// ---- client-side shapes -------------------------------------------------------------------

struct UpdateTask {
  Uuid task_id;
  std::optional<std::string> name;
  ThreeState<Uuid> project_id;
  ThreeState<std::uint64_t> timeout_seconds;
  bool operator==(const UpdateTask&) const = default;
};
MARNOX_RECORD(UpdateTask, "UpdateTask", field<&UpdateTask::task_id>(), field<&UpdateTask::name>(),
              field<&UpdateTask::project_id>(), field<&UpdateTask::timeout_seconds>())

struct RenderView {
  std::map<std::string, std::string> params;
  std::map<std::string, std::string> env;
  std::optional<std::string> owner;
  bool operator==(const RenderView&) const = default;
};
MARNOX_RECORD(RenderView, "RenderView", field<&RenderView::params>(OmitWhenEmpty),
              field<&RenderView::env>(), field<&RenderView::owner>(OmitWhenAbsent))

struct PtyInput {
  std::vector<std::uint8_t> data;
  std::optional<UtcTime> before;
  bool operator==(const PtyInput&) const = default;
};
MARNOX_RECORD(PtyInput, "PtyInput", field<&PtyInput::data>(), field<&PtyInput::before>())

struct Profile {
  std::string name;
  std::vector<std::string> hosts;
  std::map<std::string, std::string> labels;
  bool is_default = false;
  bool operator==(const Profile&) const = default;
};
MARNOX_RECORD(Profile, "Profile", field<&Profile::name>(), field<&Profile::hosts>(),
              field<&Profile::labels>(), field<&Profile::is_default>())

}  // namespace codec_test

MARNOX_CODEC_EXTERN(codec_test::Message)
MARNOX_CODEC_EXTERN(codec_test::ClientKind)
MARNOX_CODEC_EXTERN(codec_test::Notice)
MARNOX_CODEC_EXTERN(codec_test::UpdateTask)
MARNOX_CODEC_EXTERN(codec_test::RenderView)
MARNOX_CODEC_EXTERN(codec_test::PtyInput)
MARNOX_CODEC_EXTERN(codec_test::Profile)
MARNOX_CODEC_EXTERN(codec_test::Level)
MARNOX_CODEC_EXTERN(codec_test::Numbers)
MARNOX_CODEC_EXTERN(codec_test::Typed)
MARNOX_CODEC_EXTERN(codec_test::FsChunk)
MARNOX_CODEC_EXTERN(codec_test::ErrorMsg)
MARNOX_CODEC_EXTERN(codec_test::Output)
MARNOX_CODEC_EXTERN(codec_test::AuthResult)
MARNOX_CODEC_EXTERN(codec_test::ClusterConfig)
