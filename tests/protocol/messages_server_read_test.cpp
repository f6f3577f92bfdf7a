// Reading node messages: defaults, optionals, typed values, Base64, the catch-all, unit
// variants and the errors of a variant's fields.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "marnox/protocol/domains.hpp"
#include "server_message_cases.hpp"

namespace marnox::protocol::server_read {
namespace {

using server_message_cases::decoded;
using server_message_cases::decoded_as;
using server_message_cases::kSession;
using server_message_cases::with_session;

// ---- reading -------------------------------------------------------------------------

TEST(ServerRead, DefaultsApplyOnlyWhenTheMemberIsMissing) {
  EXPECT_EQ(decoded_as<server::Output>(R"({"type":"output","session_id":"$S","data":"x"})").seq, 0u);
  EXPECT_EQ(decoded_as<server::AgentIdle>(R"({"type":"agent_idle","session_id":"$S","working_dir":"/w"})").detail,
            "");
  EXPECT_EQ(decoded_as<server::WorkerResultReceived>(
                R"({"type":"worker_result_received","team_id":"$S","worker_session_id":"$S",)"
                R"("reported_count":1,"total_workers":2})")
                .reported_via,
            WorkerReportSource::Explicit);
  EXPECT_FALSE(decoded_as<server::WorkerAssigned>(R"({"type":"worker_assigned","team_id":"$S"})").queued);
  EXPECT_EQ(decoded_as<server::RemoteUpdateAvailable>(
                R"({"type":"remote_update_available","manifest_url":"u","manifest_version":"1",)"
                R"("daemon_version":"2"})")
                .manifest_build_date,
            "");
  EXPECT_TRUE(decoded_as<server::AppLog>(R"({"type":"app_log","client_id":"c"})").lines.empty());
  const auto history = decoded_as<server::SessionHistory>(
      R"({"type":"session_history","session_id":"$S","request_id":"$S","lines":["a"]})");
  EXPECT_EQ(history.last_seq, 0u);
  EXPECT_FALSE(history.more);
  EXPECT_EQ(history.lines, std::vector<std::string>{"a"});
}

TEST(ServerRead, AbsentAndNullOptionalsAreTheSame) {
  const auto missing = decoded_as<server::AgentIdle>(R"({"type":"agent_idle","session_id":"$S","working_dir":"/w"})");
  const auto null = decoded_as<server::AgentIdle>(
      R"({"type":"agent_idle","session_id":"$S","chat_id":null,"session_name":null,"working_dir":"/w"})");
  EXPECT_EQ(missing, null);
  EXPECT_FALSE(missing.chat_id.has_value());
}

TEST(ServerRead, TypedValuesComeThrough) {
  const auto saved = decoded_as<server::SessionFileSaved>(
      R"({"path":"/p","request_id":"not-a-uuid","type":"session_file_saved","session_id":"$S"})");
  EXPECT_EQ(saved.request_id, "not-a-uuid");
  EXPECT_EQ(saved.session_id, kSession);

  const auto resize = decoded_as<server::PtyResizeResult>(
      R"({"type":"pty_resize_result","session_id":"$S","request_id":"$S","status":"not_owner","cols":80,"rows":24})");
  EXPECT_EQ(resize.status, PtyResizeStatus::NotOwner);
  EXPECT_EQ(resize.cols, 80);

  const auto challenge = decoded_as<server::PairChallenge>(
      R"({"type":"pair_challenge","kind":"custom","salt":"s","iterations":600000,"server_nonce":"n"})");
  EXPECT_EQ(challenge.kind, PairingKind::Custom);
  EXPECT_EQ(challenge.iterations, 600000u);

  const auto refused = decoded_as<server::PairResult>(
      R"({"type":"pair_result","success":false,"failure":{"until_ms":-3,"kind":"locked","extra":1}})");
  ASSERT_TRUE(refused.failure.has_value());
  ASSERT_TRUE(std::holds_alternative<PairFailureLocked>(*refused.failure));
  EXPECT_EQ(std::get<PairFailureLocked>(*refused.failure).until_ms, -3);

  const auto ssh = decoded_as<server::SshConnectFailed>(
      R"({"type":"ssh_connect_failed","node_id":"n","connection_id":"$S","reason":"host_key_changed","detail":"d"})");
  EXPECT_EQ(ssh.reason, SshFailureReason::HostKeyChanged);

  const auto chunk = decoded_as<server::ClientArtifactChunk>(
      R"({"type":"client_artifact_chunk","kind":"app_installer","platform":"p","version":"v","sha256":"h",)"
      R"("filename":"f","total_size":3,"offset":0,"data":"AAr/","last":true})");
  EXPECT_EQ(chunk.kind, ClientArtifactKind::AppInstaller);
  EXPECT_EQ(chunk.data.bytes, (std::vector<std::uint8_t>{0, 10, 255}));

  const auto context = decoded_as<server::ChatContextFile>(
      R"({"type":"chat_context_file","chat_id":"$S","path":"p","content":"c","stale":false,)"
      R"("cached_at":"2026-01-02T11:00:00.5+01:00"})");
  ASSERT_TRUE(context.cached_at.has_value());
  EXPECT_EQ(context.cached_at->to_rfc3339(), "2026-01-02T10:00:00.500Z");
}

TEST(ServerRead, EmptyBase64IsZeroBytes) {
  const auto chunk = decoded_as<server::ProjectFileChunk>(
      R"({"type":"project_file_chunk","request_id":"r","data":"","offset":0,"total_size":0,"eof":true})");
  EXPECT_TRUE(chunk.data.bytes.empty());
  EXPECT_TRUE(chunk.eof);
}

TEST(ServerRead, UnknownTagsFallToTheCatchAll) {
  for (const char* text : {
           R"({"type":"Error","message":"m"})",
           R"({"type":" error","message":"m"})",
           R"({"type":"error ","message":"m"})",
           R"({"type":"auth-result"})",
           R"({"type":"AuthResult"})",
           R"({"type":""})",
           R"({"type":"abcd"})",
           R"({"type":"abcdefghijklmnopqrstuvwxyzabcd"})",
           R"({"type":"unknown","anything":[1,{"deep":[null,true,-2.5]}]})",
           R"({"a":{"b":[]},"type":"from_a_newer_node","c":"d"})",
           R"(["not_a_tag"])",
       }) {
    EXPECT_TRUE(protocol::holds<server::Unknown>(decoded(text))) << text;
  }
}

TEST(ServerRead, EscapedTagMatchesTheTagItSpells) {
  EXPECT_EQ(server_message_tag(decoded(R"({"\u0074ype":"err\u006fr","message":"m"})")), "error");
}

TEST(ServerRead, UnitVariantsIgnoreMembersButNotElements) {
  EXPECT_TRUE(protocol::holds<server::KeepaliveAck>(decoded(R"({"type":"keepalive_ack","x":[1,2]})")));
  EXPECT_TRUE(protocol::holds<server::NotesChanged>(decoded(R"({"stale":true,"type":"notes_changed"})")));
  EXPECT_TRUE(protocol::holds<server::KeepaliveAck>(decoded(R"(["keepalive_ack"])")));
  const auto extra = decode_server_message(R"(["keepalive_ack",1])");
  ASSERT_FALSE(extra.has_value());
  EXPECT_EQ(extra.error().what(), "invalid length 1, expected 0 elements in sequence");
}

struct FieldErrorCase {
  const char* text;
  const char* error;
};

class ServerFieldError : public testing::TestWithParam<FieldErrorCase> {};

TEST_P(ServerFieldError, FailsWithoutPosition) {
  const auto result = decode_server_message(with_session(GetParam().text));
  ASSERT_FALSE(result.has_value()) << GetParam().text;
  EXPECT_EQ(result.error().text, GetParam().error);
  EXPECT_FALSE(result.error().position.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, ServerFieldError,
    testing::ValuesIn(std::vector<FieldErrorCase>{
        FieldErrorCase{R"({"type":"error"})", "missing field `message`"},
        FieldErrorCase{R"(["not_a_tag",1])", "invalid length 1, expected 0 elements in sequence"},
        FieldErrorCase{R"({"type":"error","message":"a","message":"b"})", "duplicate field `message`"},
        FieldErrorCase{R"(["error"])", "invalid length 0, expected struct variant ServerMessage::Error with 1 element"},
        FieldErrorCase{R"(["error","a","b"])", "invalid length 2, expected 1 element in sequence"},
        FieldErrorCase{R"({"type":"output","session_id":"$S","seq":1})", "missing field `data`"},
        FieldErrorCase{R"({"type":"output","data":"x"})", "missing field `session_id`"},
        // terminal_modes may not be missing at the end of the array form.
        FieldErrorCase{R"(["session_history","$S","$S",null,null,0,[],false,null,null,null])",
                       "invalid length 10, expected struct variant ServerMessage::SessionHistory with 11 elements"},
        FieldErrorCase{R"(["note_error"])",
                       "invalid length 0, expected struct variant ServerMessage::NoteError with 4 elements"},
        FieldErrorCase{R"(["notes_sync_result"])",
                       "invalid length 0, expected struct variant ServerMessage::NotesSyncResult with 6 elements"},
        FieldErrorCase{R"(["client_notice",{"level":"info","code":"output_lagged","message":"m"},1])",
                       "invalid length 2, expected 1 element in sequence"}}));

TEST(ServerFieldErrorKinds, WrongKindsAndRangesAreTypeAndValueErrors) {
  for (const char* text : {
           R"({"type":"error","message":null})",
           R"({"type":"output","session_id":"$S","seq":null,"data":"x"})",
           R"({"type":"output","session_id":"$S","seq":1.5,"data":"x"})",
           R"({"type":"agent_idle","session_id":"$S","working_dir":"/w","detail":null})",
           R"({"type":"project_file_chunk","request_id":"r","data":null,"offset":0,"total_size":0,"eof":true})",
       }) {
    const auto result = decode_server_message(with_session(text));
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().text.rfind("invalid type: ", 0), 0u) << result.error().text;
  }
  for (const char* text : {
           R"({"type":"output","session_id":"$S","seq":-1,"data":"x"})",
           R"({"type":"pty_resize_boundary","session_id":"$S","seq":0,"cols":65536,"rows":1})",
           R"({"type":"output","session_id":"not-a-uuid","data":"x"})",
           R"({"type":"pty_resize_result","session_id":"$S","request_id":"$S","status":"Applied","cols":1,"rows":1})",
       }) {
    const auto result = decode_server_message(with_session(text));
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_FALSE(result.error().position.has_value()) << text;
  }
}

TEST(ServerFieldErrorKinds, BadBase64FailsTheWholeMessage) {
  for (const char* data : {"A", "AB=C", "AA=", "AB==", "A B=", "-_8="}) {
    const std::string text = std::string(R"({"type":"fs_binary_content","node_id":"n","path":"p","data":")") + data +
                             R"(","mime":"m","sha256":"h"})";
    const auto result = decode_server_message(text);
    EXPECT_FALSE(result.has_value()) << data;
    if (!result.has_value()) {
      EXPECT_FALSE(result.error().position.has_value());
    }
  }
}

TEST(ServerRead, ExtraMembersAreIgnored) {
  const auto err = decoded_as<server::Error>(R"({"type":"error","Message":"other","message":"m","x":{}})");
  EXPECT_EQ(err.message, "m");
}

TEST(ServerRead, ArrayFormReadsByPosition) {
  EXPECT_EQ(decoded_as<server::Error>(R"(["error","boom"])").message, "boom");
  const auto auth = decoded_as<server::AuthResult>(R"(["auth_result",true])");
  EXPECT_TRUE(auth.success);
  EXPECT_FALSE(auth.message.has_value());
  const auto idle = decoded_as<server::AgentIdle>(R"(["agent_idle","$S",null,"name","/w"])");
  EXPECT_EQ(idle.session_name, "name");
  EXPECT_EQ(idle.detail, "");
}

}  // namespace
}  // namespace marnox::protocol::server_read
