#pragma once
// Small enumerations and records that travel inside the messages of several areas and are
// too small to deserve a header of their own.
#include <cstdint>
#include <string>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

// The coding agent behind an agent session or a chat.
enum class AgentProvider : std::uint8_t { Claude, Codex, OpenCode, OpenRouter };
MARNOX_UNIT_ENUM(AgentProvider, "AgentProvider",
                 unit(AgentProvider::Claude, "claude", "Claude"),
                 unit(AgentProvider::Codex, "codex", "Codex"),
                 unit(AgentProvider::OpenCode, "opencode", "OpenCode"),
                 unit(AgentProvider::OpenRouter, "openrouter", "OpenRouter"));

// What became of a terminal resize request.
enum class PtyResizeStatus : std::uint8_t { Applied, Unchanged, NotOwner, NotFound, Failed };
MARNOX_UNIT_ENUM(PtyResizeStatus, "PtyResizeStatus",
                 unit(PtyResizeStatus::Applied, "applied", "Applied"),
                 unit(PtyResizeStatus::Unchanged, "unchanged", "Unchanged"),
                 unit(PtyResizeStatus::NotOwner, "not_owner", "NotOwner"),
                 unit(PtyResizeStatus::NotFound, "not_found", "NotFound"),
                 unit(PtyResizeStatus::Failed, "failed", "Failed"));

// The git action that an action reply answers.
enum class GitAction : std::uint8_t { Commit, Push, Pull, Stage, Unstage };
MARNOX_UNIT_ENUM(GitAction, "GitAction",
                 unit(GitAction::Commit, "commit", "Commit"),
                 unit(GitAction::Push, "push", "Push"),
                 unit(GitAction::Pull, "pull", "Pull"),
                 unit(GitAction::Stage, "stage", "Stage"),
                 unit(GitAction::Unstage, "unstage", "Unstage"));

// How far a move of a task between nodes has come.
enum class TaskMovePhase : std::uint8_t {
  Prepared,
  Staged,
  Aborting,
  SourceCommitted,
  Activated,
  Complete,
  Aborted,
};
MARNOX_UNIT_ENUM(TaskMovePhase, "TaskMovePhase",
                 unit(TaskMovePhase::Prepared, "prepared", "Prepared"),
                 unit(TaskMovePhase::Staged, "staged", "Staged"),
                 unit(TaskMovePhase::Aborting, "aborting", "Aborting"),
                 unit(TaskMovePhase::SourceCommitted, "source_committed", "SourceCommitted"),
                 unit(TaskMovePhase::Activated, "activated", "Activated"),
                 unit(TaskMovePhase::Complete, "complete", "Complete"),
                 unit(TaskMovePhase::Aborted, "aborted", "Aborted"));

// How a team worker's result reached the node: reported by the worker itself, or recorded
// by the fallback at the agent's stop hook.
enum class WorkerReportSource : std::uint8_t { Explicit, StopHookFallback };
MARNOX_UNIT_ENUM(WorkerReportSource, "WorkerReportSource",
                 unit(WorkerReportSource::Explicit, "explicit", "Explicit"),
                 unit(WorkerReportSource::StopHookFallback, "stop_hook_fallback", "StopHookFallback"));

enum class NotesSyncDirection : std::uint8_t { Pull, Push, Both };
MARNOX_UNIT_ENUM(NotesSyncDirection, "NotesSyncDirection",
                 unit(NotesSyncDirection::Pull, "pull", "Pull"),
                 unit(NotesSyncDirection::Push, "push", "Push"),
                 unit(NotesSyncDirection::Both, "both", "Both"));

// Why a node could not open an SSH connection.
enum class SshFailureReason : std::uint8_t { AuthRejected, HostKeyChanged, Unreachable };
MARNOX_UNIT_ENUM(SshFailureReason, "SshFailureReason",
                 unit_expectation("unit variant"),
                 unit(SshFailureReason::AuthRejected, "auth_rejected", "AuthRejected"),
                 unit(SshFailureReason::HostKeyChanged, "host_key_changed", "HostKeyChanged"),
                 unit(SshFailureReason::Unreachable, "unreachable", "Unreachable"));

// The kinds of client artefact a node can hand out.
enum class ClientArtifactKind : std::uint8_t { Cli, AppInstaller, AndroidApk };
MARNOX_UNIT_ENUM(ClientArtifactKind, "ClientArtifactKind",
                 unit(ClientArtifactKind::Cli, "cli", "Cli"),
                 unit(ClientArtifactKind::AppInstaller, "app_installer", "AppInstaller"),
                 unit(ClientArtifactKind::AndroidApk, "android_apk", "AndroidApk"));

// One file pasted into a chat message.
struct ChatFileUpload {
  std::string name{};
  Base64Bytes data{};
  bool operator==(const ChatFileUpload&) const = default;
};
MARNOX_RECORD(ChatFileUpload, "ChatFileUpload",
              field("name", &ChatFileUpload::name),
              field("data", &ChatFileUpload::data));

MARNOX_CODEC_EXTERN(AgentProvider)
MARNOX_CODEC_EXTERN(PtyResizeStatus)
MARNOX_CODEC_EXTERN(GitAction)
MARNOX_CODEC_EXTERN(TaskMovePhase)
MARNOX_CODEC_EXTERN(WorkerReportSource)
MARNOX_CODEC_EXTERN(NotesSyncDirection)
MARNOX_CODEC_EXTERN(SshFailureReason)
MARNOX_CODEC_EXTERN(ClientArtifactKind)
MARNOX_CODEC_EXTERN(ChatFileUpload)

}  // namespace marnox::protocol
