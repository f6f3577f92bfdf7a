#pragma once
// The agents records: cluster-wide agent documents and assets (skills, agents, commands),
// the variables nodes render them with, and what a node reports when it discovers, checks,
// renders, applies or prunes agent files for one of its OS users. The client never judges
// these records: it reads them from command arguments and node messages and writes them out
// again, so their JSON forms below are the whole contract.
//
// Writers never write null inside these records: absent optional texts are left out, and
// an applicability writes only its non-empty lists. Maps are sorted maps, so they are
// written in ascending order of their keys (texts by bytes, node ids by their 16 bytes).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Scope, applicability, operating systems and OS accounts

// Which agent files a record or request concerns: an OS user's own, or one project's.
// The tag `kind` may stand anywhere in the object; inside a node message it may also be
// the variant's position (0 or 1).
struct AgentDocScopeUser {
  bool operator==(const AgentDocScopeUser&) const = default;
};
MARNOX_RECORD(AgentDocScopeUser, "User");

struct AgentDocScopeProject {
  Uuid project_id{};
  bool operator==(const AgentDocScopeProject&) const = default;
};
MARNOX_RECORD(AgentDocScopeProject, "Project", field<&AgentDocScopeProject::project_id>());

struct AgentDocScope : std::variant<AgentDocScopeUser, AgentDocScopeProject> {
  using variant::variant;
};
MARNOX_TAGGED(AgentDocScope, "AgentDocScope", "kind",
              alt<AgentDocScopeUser>("user"),
              alt<AgentDocScopeProject>("project"));

enum class AgentOs : std::uint8_t { Linux, Windows, Macos };
MARNOX_UNIT_ENUM(AgentOs, "AgentOs",
                 unit<AgentOs::Linux>(),
                 unit<AgentOs::Windows>(),
                 unit<AgentOs::Macos>());

// Where a document target or an asset applies. Lists keep their order and repetitions; a
// list is written only when it is not empty, so the empty applicability is `{}`. A
// missing list is empty, null is refused.
struct AgentApplicability {
  std::vector<AgentOs> os{};
  std::vector<Uuid> nodes{};
  std::vector<std::string> users{};
  std::vector<std::string> providers{};
  bool operator==(const AgentApplicability&) const = default;
};
MARNOX_RECORD(AgentApplicability, "AgentApplicability",
              field<&AgentApplicability::os>(DefaultWhenMissing | OmitWhenEmpty),
              field<&AgentApplicability::nodes>(DefaultWhenMissing | OmitWhenEmpty),
              field<&AgentApplicability::users>(DefaultWhenMissing | OmitWhenEmpty),
              field<&AgentApplicability::providers>(DefaultWhenMissing | OmitWhenEmpty));

// One OS account of a node for which agent files can be handled.
struct AgentTargetUser {
  std::string user{};
  std::string home{};
  bool is_default{};
  bool operator==(const AgentTargetUser&) const = default;
};
MARNOX_RECORD(AgentTargetUser, "AgentTargetUser",
              field<&AgentTargetUser::user>(),
              field<&AgentTargetUser::home>(),
              field<&AgentTargetUser::is_default>());

// ---------------------------------------------------------------------------------------
// Agent documents

enum class AgentDocTargetMode : std::uint8_t { Shared, Overlay, Custom };
MARNOX_UNIT_ENUM(AgentDocTargetMode, "AgentDocTargetMode",
                 unit<AgentDocTargetMode::Shared>(),
                 unit<AgentDocTargetMode::Overlay>(),
                 unit<AgentDocTargetMode::Custom>());

// One target of a document: the instruction file of one agent provider.
struct AgentDocTarget {
  std::string key{};
  AgentDocTargetMode mode{};
  std::string content{};
  bool enabled{};
  AgentApplicability applies_to{};
  bool operator==(const AgentDocTarget&) const = default;
};
MARNOX_RECORD(AgentDocTarget, "AgentDocTarget",
              field<&AgentDocTarget::key>(),
              field<&AgentDocTarget::mode>(),
              field<&AgentDocTarget::content>(DefaultWhenMissing),
              field<&AgentDocTarget::enabled>(),
              field<&AgentDocTarget::applies_to>(DefaultWhenMissing));

// One document of the cluster's library. Every key is always written.
struct AgentDocRecord {
  Uuid id{};
  AgentDocScope scope{};
  std::string shared{};
  std::vector<AgentDocTarget> targets{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const AgentDocRecord&) const = default;
};
MARNOX_RECORD(AgentDocRecord, "AgentDocRecord",
              field<&AgentDocRecord::id>(),
              field<&AgentDocRecord::scope>(),
              field<&AgentDocRecord::shared>(DefaultWhenMissing),
              field<&AgentDocRecord::targets>(),
              field<&AgentDocRecord::created_at>(),
              field<&AgentDocRecord::updated_at>());

// ---------------------------------------------------------------------------------------
// What a node reports about agent files of one OS user

enum class AgentFileState : std::uint8_t {
  Missing,
  InSync,
  Outdated,
  LocalEdit,
  Diverged,
  NotApplicable,
  NotInstalled,
  Unsupported,
  RenderError,
};
MARNOX_UNIT_ENUM(AgentFileState, "AgentFileState",
                 unit<AgentFileState::Missing>(),
                 unit<AgentFileState::InSync>(),
                 unit<AgentFileState::Outdated>(),
                 unit<AgentFileState::LocalEdit>(),
                 unit<AgentFileState::Diverged>(),
                 unit<AgentFileState::NotApplicable>(),
                 unit<AgentFileState::NotInstalled>(),
                 unit<AgentFileState::Unsupported>(),
                 unit<AgentFileState::RenderError>());

// The values a node rendered agent files with. In the array form `node_id` must be there
// (null for none); only `vars` may be left off the end.
struct AgentRenderContext {
  std::optional<Uuid> node_id{};
  std::string node{};
  AgentOs os{};
  std::string arch{};
  std::string user{};
  std::string home{};
  std::string shell{};
  std::map<std::string, std::string> vars{};
  bool operator==(const AgentRenderContext&) const = default;
};
MARNOX_RECORD(AgentRenderContext, "AgentRenderContext",
              field<&AgentRenderContext::node_id>(OmitWhenAbsent | NoArrayDefault),
              field<&AgentRenderContext::node>(),
              field<&AgentRenderContext::os>(),
              field<&AgentRenderContext::arch>(),
              field<&AgentRenderContext::user>(),
              field<&AgentRenderContext::home>(),
              field<&AgentRenderContext::shell>(),
              field<&AgentRenderContext::vars>(DefaultWhenMissing));

// The outcome of writing one file.
struct AgentApplyResult {
  std::string item{};
  std::string provider{};
  std::string abs_path{};
  bool written{};
  std::optional<std::string> error{};
  bool operator==(const AgentApplyResult&) const = default;
};
MARNOX_RECORD(AgentApplyResult, "AgentApplyResult",
              field<&AgentApplyResult::item>(),
              field<&AgentApplyResult::provider>(),
              field<&AgentApplyResult::abs_path>(),
              field<&AgentApplyResult::written>(),
              field<&AgentApplyResult::error>(OmitWhenAbsent));

// Where one target of a document stands for the user on the node.
struct AgentDocTargetStatus {
  std::string key{};
  std::string label{};
  std::string abs_path{};
  bool enabled{};
  AgentFileState state{};
  std::optional<std::string> expected{};
  std::optional<std::string> current{};
  std::optional<std::string> symlink_target{};
  std::optional<std::string> apply_blocked_reason{};
  std::optional<std::string> detail{};
  bool operator==(const AgentDocTargetStatus&) const = default;
};
MARNOX_RECORD(AgentDocTargetStatus, "AgentDocTargetStatus",
              field<&AgentDocTargetStatus::key>(),
              field<&AgentDocTargetStatus::label>(),
              field<&AgentDocTargetStatus::abs_path>(),
              field<&AgentDocTargetStatus::enabled>(),
              field<&AgentDocTargetStatus::state>(),
              field<&AgentDocTargetStatus::expected>(OmitWhenAbsent),
              field<&AgentDocTargetStatus::current>(OmitWhenAbsent),
              field<&AgentDocTargetStatus::symlink_target>(OmitWhenAbsent),
              field<&AgentDocTargetStatus::apply_blocked_reason>(OmitWhenAbsent),
              field<&AgentDocTargetStatus::detail>(OmitWhenAbsent));

// One instruction file the node looked for.
struct DiscoveredAgentFile {
  std::string key{};
  std::string label{};
  std::string abs_path{};
  bool exists{};
  std::optional<std::string> content{};
  std::optional<std::string> templated{};
  std::optional<std::string> symlink_target{};
  std::optional<std::string> apply_blocked_reason{};
  bool operator==(const DiscoveredAgentFile&) const = default;
};
MARNOX_RECORD(DiscoveredAgentFile, "DiscoveredAgentFile",
              field<&DiscoveredAgentFile::key>(),
              field<&DiscoveredAgentFile::label>(),
              field<&DiscoveredAgentFile::abs_path>(),
              field<&DiscoveredAgentFile::exists>(),
              field<&DiscoveredAgentFile::content>(OmitWhenAbsent),
              field<&DiscoveredAgentFile::templated>(OmitWhenAbsent),
              field<&DiscoveredAgentFile::symlink_target>(OmitWhenAbsent),
              field<&DiscoveredAgentFile::apply_blocked_reason>(OmitWhenAbsent));

// ---------------------------------------------------------------------------------------
// Agent assets

enum class AgentAssetKind : std::uint8_t { Skill, Agent, Command };
MARNOX_UNIT_ENUM(AgentAssetKind, "AgentAssetKind",
                 unit<AgentAssetKind::Skill>(),
                 unit<AgentAssetKind::Agent>(),
                 unit<AgentAssetKind::Command>());

// One file of an asset; its content is the whole file as one JSON string.
struct AgentAssetFile {
  std::string path{};
  std::string content{};
  bool executable{};
  bool operator==(const AgentAssetFile&) const = default;
};
MARNOX_RECORD(AgentAssetFile, "AgentAssetFile",
              field<&AgentAssetFile::path>(),
              field<&AgentAssetFile::content>(),
              field<&AgentAssetFile::executable>(DefaultWhenMissing));

// One skill, agent or command of the cluster's library. Every key is always written.
struct AgentAssetRecord {
  Uuid id{};
  AgentDocScope scope{};
  AgentAssetKind kind{};
  std::string name{};
  std::vector<AgentAssetFile> files{};
  std::vector<std::string> providers{};
  AgentApplicability applies_to{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const AgentAssetRecord&) const = default;
};
MARNOX_RECORD(AgentAssetRecord, "AgentAssetRecord",
              field<&AgentAssetRecord::id>(),
              field<&AgentAssetRecord::scope>(),
              field<&AgentAssetRecord::kind>(),
              field<&AgentAssetRecord::name>(),
              field<&AgentAssetRecord::files>(),
              field<&AgentAssetRecord::providers>(),
              field<&AgentAssetRecord::applies_to>(DefaultWhenMissing),
              field<&AgentAssetRecord::created_at>(),
              field<&AgentAssetRecord::updated_at>());

// One file of an asset found on a node.
struct DiscoveredAssetFile {
  std::string path{};
  std::optional<std::string> content{};
  std::optional<std::string> templated{};
  bool executable{};
  bool binary{};
  bool too_large{};
  bool operator==(const DiscoveredAssetFile&) const = default;
};
MARNOX_RECORD(DiscoveredAssetFile, "DiscoveredAssetFile",
              field<&DiscoveredAssetFile::path>(),
              field<&DiscoveredAssetFile::content>(OmitWhenAbsent),
              field<&DiscoveredAssetFile::templated>(OmitWhenAbsent),
              field<&DiscoveredAssetFile::executable>(DefaultWhenMissing),
              field<&DiscoveredAssetFile::binary>(DefaultWhenMissing),
              field<&DiscoveredAssetFile::too_large>(DefaultWhenMissing));

// One skill, agent or command a node found on disk for one agent provider.
struct DiscoveredAgentAsset {
  AgentAssetKind kind{};
  std::string name{};
  std::string provider{};
  std::string provider_label{};
  std::string abs_path{};
  std::vector<DiscoveredAssetFile> files{};
  bool legacy{};
  std::optional<std::string> symlink_target{};
  bool operator==(const DiscoveredAgentAsset&) const = default;
};
MARNOX_RECORD(DiscoveredAgentAsset, "DiscoveredAgentAsset",
              field<&DiscoveredAgentAsset::kind>(),
              field<&DiscoveredAgentAsset::name>(),
              field<&DiscoveredAgentAsset::provider>(),
              field<&DiscoveredAgentAsset::provider_label>(),
              field<&DiscoveredAgentAsset::abs_path>(),
              field<&DiscoveredAgentAsset::files>(),
              field<&DiscoveredAgentAsset::legacy>(DefaultWhenMissing),
              field<&DiscoveredAgentAsset::symlink_target>(OmitWhenAbsent));

// Where one file of a library asset stands on the node.
struct AgentAssetFileStatus {
  std::string path{};
  std::string abs_path{};
  AgentFileState state{};
  std::optional<std::string> expected{};
  std::optional<std::string> current{};
  bool executable{};
  bool operator==(const AgentAssetFileStatus&) const = default;
};
MARNOX_RECORD(AgentAssetFileStatus, "AgentAssetFileStatus",
              field<&AgentAssetFileStatus::path>(),
              field<&AgentAssetFileStatus::abs_path>(),
              field<&AgentAssetFileStatus::state>(),
              field<&AgentAssetFileStatus::expected>(OmitWhenAbsent),
              field<&AgentAssetFileStatus::current>(OmitWhenAbsent),
              field<&AgentAssetFileStatus::executable>(DefaultWhenMissing));

// Where one library asset stands for one provider on the node.
struct AgentAssetStatusItem {
  Uuid id{};
  AgentAssetKind kind{};
  std::string name{};
  std::string provider{};
  std::string abs_path{};
  AgentFileState state{};
  std::vector<AgentAssetFileStatus> files{};
  std::optional<std::string> detail{};
  std::optional<std::string> apply_blocked_reason{};
  bool operator==(const AgentAssetStatusItem&) const = default;
};
MARNOX_RECORD(AgentAssetStatusItem, "AgentAssetStatusItem",
              field<&AgentAssetStatusItem::id>(),
              field<&AgentAssetStatusItem::kind>(),
              field<&AgentAssetStatusItem::name>(),
              field<&AgentAssetStatusItem::provider>(),
              field<&AgentAssetStatusItem::abs_path>(),
              field<&AgentAssetStatusItem::state>(),
              field<&AgentAssetStatusItem::files>(),
              field<&AgentAssetStatusItem::detail>(OmitWhenAbsent),
              field<&AgentAssetStatusItem::apply_blocked_reason>(OmitWhenAbsent));

// ---------------------------------------------------------------------------------------
// Variables, providers

// The cluster's agent variables: defaults for every node and values per node. Node ids read
// in any UUID spelling; two spellings of one id keep the later member.
struct AgentVarsRecord {
  std::map<std::string, std::string> defaults{};
  std::map<Uuid, std::map<std::string, std::string>> nodes{};
  UtcTime updated_at{};
  bool operator==(const AgentVarsRecord&) const = default;
};
MARNOX_RECORD(AgentVarsRecord, "AgentVarsRecord",
              field<&AgentVarsRecord::defaults>(DefaultWhenMissing),
              field<&AgentVarsRecord::nodes>(DefaultWhenMissing),
              field<&AgentVarsRecord::updated_at>());

// One agent provider as the node reports it.
struct AgentProviderInfo {
  std::string key{};
  std::string label{};
  std::optional<std::string> user_instructions{};
  std::optional<std::string> project_instructions{};
  std::optional<std::string> user_dir{};
  std::vector<AgentAssetKind> user_kinds{};
  std::vector<AgentAssetKind> project_kinds{};
  bool operator==(const AgentProviderInfo&) const = default;
};
MARNOX_RECORD(AgentProviderInfo, "AgentProviderInfo",
              field<&AgentProviderInfo::key>(),
              field<&AgentProviderInfo::label>(),
              field<&AgentProviderInfo::user_instructions>(OmitWhenAbsent),
              field<&AgentProviderInfo::project_instructions>(OmitWhenAbsent),
              field<&AgentProviderInfo::user_dir>(OmitWhenAbsent),
              field<&AgentProviderInfo::user_kinds>(),
              field<&AgentProviderInfo::project_kinds>());

MARNOX_CODEC_EXTERN(AgentDocScope)
MARNOX_CODEC_EXTERN(AgentOs)
MARNOX_CODEC_EXTERN(AgentApplicability)
MARNOX_CODEC_EXTERN(AgentTargetUser)
MARNOX_CODEC_EXTERN(AgentDocTargetMode)
MARNOX_CODEC_EXTERN(AgentDocTarget)
MARNOX_CODEC_EXTERN(AgentDocRecord)
MARNOX_CODEC_EXTERN(AgentFileState)
MARNOX_CODEC_EXTERN(AgentRenderContext)
MARNOX_CODEC_EXTERN(AgentApplyResult)
MARNOX_CODEC_EXTERN(AgentDocTargetStatus)
MARNOX_CODEC_EXTERN(DiscoveredAgentFile)
MARNOX_CODEC_EXTERN(AgentAssetKind)
MARNOX_CODEC_EXTERN(AgentAssetFile)
MARNOX_CODEC_EXTERN(AgentAssetRecord)
MARNOX_CODEC_EXTERN(DiscoveredAssetFile)
MARNOX_CODEC_EXTERN(DiscoveredAgentAsset)
MARNOX_CODEC_EXTERN(AgentAssetFileStatus)
MARNOX_CODEC_EXTERN(AgentAssetStatusItem)
MARNOX_CODEC_EXTERN(AgentVarsRecord)
MARNOX_CODEC_EXTERN(AgentProviderInfo)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Agent documents, assets and settings
//
// The page gives every id as text (converted once all arguments are read), an empty node
// id for no node and an empty user for none; neither is trimmed, so blanks are a malformed
// id and a user name.

struct ListAgentDocs {
  bool operator==(const ListAgentDocs&) const = default;
};
MARNOX_RECORD(ListAgentDocs, "ListAgentDocs");

struct DeleteAgentDoc {
  Uuid id{};
  bool operator==(const DeleteAgentDoc&) const = default;
};
MARNOX_RECORD(DeleteAgentDoc, "DeleteAgentDoc", field<&DeleteAgentDoc::id>().on_page(PageIdText));

struct GetAgentDocStatus {
  Uuid doc_id{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool operator==(const GetAgentDocStatus&) const = default;
};
MARNOX_RECORD(GetAgentDocStatus, "GetAgentDocStatus",
              field<&GetAgentDocStatus::doc_id>().on_page(PageIdText),
              field<&GetAgentDocStatus::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&GetAgentDocStatus::user>(OmitWhenAbsent).on_page(PageEmptyIsNone));

struct ApplyAgentDoc {
  Uuid doc_id{};
  std::optional<std::vector<std::string>> targets{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool overwrite{};
  bool operator==(const ApplyAgentDoc&) const = default;
};
MARNOX_RECORD(ApplyAgentDoc, "ApplyAgentDoc",
              field<&ApplyAgentDoc::doc_id>().on_page(PageIdText),
              field<&ApplyAgentDoc::targets>(OmitWhenAbsent),
              field<&ApplyAgentDoc::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&ApplyAgentDoc::user>(OmitWhenAbsent).on_page(PageEmptyIsNone),
              field<&ApplyAgentDoc::overwrite>().on_page(PageDefaultWhenMissing));

struct ListAgentAssets {
  bool operator==(const ListAgentAssets&) const = default;
};
MARNOX_RECORD(ListAgentAssets, "ListAgentAssets");

struct DeleteAgentAsset {
  Uuid id{};
  bool operator==(const DeleteAgentAsset&) const = default;
};
MARNOX_RECORD(DeleteAgentAsset, "DeleteAgentAsset", field<&DeleteAgentAsset::id>().on_page(PageIdText));

struct ApplyAgentAssets {
  std::vector<Uuid> ids{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool overwrite{};
  bool operator==(const ApplyAgentAssets&) const = default;
};
MARNOX_RECORD(ApplyAgentAssets, "ApplyAgentAssets",
              field<&ApplyAgentAssets::ids>().on_page(PageIdText),
              field<&ApplyAgentAssets::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&ApplyAgentAssets::user>(OmitWhenAbsent).on_page(PageEmptyIsNone),
              field<&ApplyAgentAssets::overwrite>().on_page(PageDefaultWhenMissing));

struct GetAgentVars {
  bool operator==(const GetAgentVars&) const = default;
};
MARNOX_RECORD(GetAgentVars, "GetAgentVars");

struct ListAgentUsers {
  std::optional<Uuid> node_id{};
  bool operator==(const ListAgentUsers&) const = default;
};
MARNOX_RECORD(ListAgentUsers, "ListAgentUsers", field<&ListAgentUsers::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct ListAgentProviders {
  bool operator==(const ListAgentProviders&) const = default;
};
MARNOX_RECORD(ListAgentProviders, "ListAgentProviders");

struct SaveAgentDoc {
  AgentDocRecord doc{};
  bool operator==(const SaveAgentDoc&) const = default;
};
MARNOX_RECORD(SaveAgentDoc, "SaveAgentDoc", field<&SaveAgentDoc::doc>());

struct DiscoverAgentDocs {
  AgentDocScope scope{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool operator==(const DiscoverAgentDocs&) const = default;
};
MARNOX_RECORD(DiscoverAgentDocs, "DiscoverAgentDocs",
              field<&DiscoverAgentDocs::scope>(),
              field<&DiscoverAgentDocs::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&DiscoverAgentDocs::user>(OmitWhenAbsent).on_page(PageEmptyIsNone));

struct PreviewAgentDoc {
  AgentDocRecord doc{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool operator==(const PreviewAgentDoc&) const = default;
};
MARNOX_RECORD(PreviewAgentDoc, "PreviewAgentDoc",
              field<&PreviewAgentDoc::doc>(),
              field<&PreviewAgentDoc::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&PreviewAgentDoc::user>(OmitWhenAbsent).on_page(PageEmptyIsNone));

struct SaveAgentAsset {
  AgentAssetRecord asset{};
  bool operator==(const SaveAgentAsset&) const = default;
};
MARNOX_RECORD(SaveAgentAsset, "SaveAgentAsset", field<&SaveAgentAsset::asset>());

struct DiscoverAgentAssets {
  AgentDocScope scope{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool operator==(const DiscoverAgentAssets&) const = default;
};
MARNOX_RECORD(DiscoverAgentAssets, "DiscoverAgentAssets",
              field<&DiscoverAgentAssets::scope>(),
              field<&DiscoverAgentAssets::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&DiscoverAgentAssets::user>(OmitWhenAbsent).on_page(PageEmptyIsNone));

struct GetAgentAssetStatus {
  AgentDocScope scope{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool operator==(const GetAgentAssetStatus&) const = default;
};
MARNOX_RECORD(GetAgentAssetStatus, "GetAgentAssetStatus",
              field<&GetAgentAssetStatus::scope>(),
              field<&GetAgentAssetStatus::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&GetAgentAssetStatus::user>(OmitWhenAbsent).on_page(PageEmptyIsNone));

struct PreviewAgentAsset {
  AgentAssetRecord asset{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool operator==(const PreviewAgentAsset&) const = default;
};
MARNOX_RECORD(PreviewAgentAsset, "PreviewAgentAsset",
              field<&PreviewAgentAsset::asset>(),
              field<&PreviewAgentAsset::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&PreviewAgentAsset::user>(OmitWhenAbsent).on_page(PageEmptyIsNone));

struct SaveAgentVars {
  AgentVarsRecord vars{};
  bool operator==(const SaveAgentVars&) const = default;
};
MARNOX_RECORD(SaveAgentVars, "SaveAgentVars", field<&SaveAgentVars::vars>());

struct PruneAgentFiles {
  AgentDocScope scope{};
  std::optional<Uuid> node_id{};
  std::optional<std::string> user{};
  bool apply{};
  bool operator==(const PruneAgentFiles&) const = default;
};
MARNOX_RECORD(PruneAgentFiles, "PruneAgentFiles",
              field<&PruneAgentFiles::scope>(),
              field<&PruneAgentFiles::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&PruneAgentFiles::user>(OmitWhenAbsent).on_page(PageEmptyIsNone),
              field<&PruneAgentFiles::apply>());

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Agent documents, assets and settings

struct AgentDocDeleted {
  Uuid id{};
  bool operator==(const AgentDocDeleted&) const = default;
};
MARNOX_RECORD(AgentDocDeleted, "AgentDocDeleted", field<&AgentDocDeleted::id>());

struct AgentDocError {
  std::string message{};
  bool operator==(const AgentDocError&) const = default;
};
MARNOX_RECORD(AgentDocError, "AgentDocError", field<&AgentDocError::message>());

struct AgentAssetDeleted {
  Uuid id{};
  bool operator==(const AgentAssetDeleted&) const = default;
};
MARNOX_RECORD(AgentAssetDeleted, "AgentAssetDeleted", field<&AgentAssetDeleted::id>());

struct AgentAssetError {
  std::string message{};
  bool operator==(const AgentAssetError&) const = default;
};
MARNOX_RECORD(AgentAssetError, "AgentAssetError", field<&AgentAssetError::message>());

struct AgentDocs {
  std::vector<AgentDocRecord> docs{};
  bool operator==(const AgentDocs&) const = default;
};
MARNOX_RECORD(AgentDocs, "AgentDocs", field<&AgentDocs::docs>());

struct AgentDocSaved {
  AgentDocRecord doc{};
  bool operator==(const AgentDocSaved&) const = default;
};
MARNOX_RECORD(AgentDocSaved, "AgentDocSaved", field<&AgentDocSaved::doc>());

// The node and user of an answer are the node's own texts; the client parses neither.
struct AgentDocDiscovered {
  std::string node_id{};
  std::string user{};
  AgentDocScope scope{};
  AgentRenderContext context{};
  std::vector<DiscoveredAgentFile> files{};
  bool operator==(const AgentDocDiscovered&) const = default;
};
MARNOX_RECORD(AgentDocDiscovered, "AgentDocDiscovered",
              field<&AgentDocDiscovered::node_id>(),
              field<&AgentDocDiscovered::user>(),
              field<&AgentDocDiscovered::scope>(),
              field<&AgentDocDiscovered::context>(),
              field<&AgentDocDiscovered::files>());

// Answers both a status request and a preview; `preview` may be left out of the object
// form only.
struct AgentDocStatus {
  std::string node_id{};
  std::string user{};
  Uuid doc_id{};
  bool preview = false;
  AgentRenderContext context{};
  std::vector<AgentDocTargetStatus> targets{};
  bool operator==(const AgentDocStatus&) const = default;
};
MARNOX_RECORD(AgentDocStatus, "AgentDocStatus",
              field<&AgentDocStatus::node_id>(),
              field<&AgentDocStatus::user>(),
              field<&AgentDocStatus::doc_id>(),
              field<&AgentDocStatus::preview>(DefaultWhenMissing | NoArrayDefault),
              field<&AgentDocStatus::context>(),
              field<&AgentDocStatus::targets>());

struct AgentDocApplied {
  std::string node_id{};
  std::string user{};
  Uuid doc_id{};
  std::vector<AgentApplyResult> results{};
  bool operator==(const AgentDocApplied&) const = default;
};
MARNOX_RECORD(AgentDocApplied, "AgentDocApplied",
              field<&AgentDocApplied::node_id>(),
              field<&AgentDocApplied::user>(),
              field<&AgentDocApplied::doc_id>(),
              field<&AgentDocApplied::results>());

struct AgentVars {
  AgentVarsRecord vars{};
  bool operator==(const AgentVars&) const = default;
};
MARNOX_RECORD(AgentVars, "AgentVars", field<&AgentVars::vars>());

struct AgentUsers {
  std::string node_id{};
  std::vector<AgentTargetUser> users{};
  bool operator==(const AgentUsers&) const = default;
};
MARNOX_RECORD(AgentUsers, "AgentUsers",
              field<&AgentUsers::node_id>(),
              field<&AgentUsers::users>());

struct AgentProviders {
  std::vector<AgentProviderInfo> providers{};
  bool operator==(const AgentProviders&) const = default;
};
MARNOX_RECORD(AgentProviders, "AgentProviders", field<&AgentProviders::providers>());

struct AgentPruned {
  std::string node_id{};
  std::string user{};
  AgentDocScope scope{};
  bool applied{};
  std::vector<std::string> files{};
  bool operator==(const AgentPruned&) const = default;
};
MARNOX_RECORD(AgentPruned, "AgentPruned",
              field<&AgentPruned::node_id>(),
              field<&AgentPruned::user>(),
              field<&AgentPruned::scope>(),
              field<&AgentPruned::applied>(),
              field<&AgentPruned::files>());

struct AgentAssets {
  std::vector<AgentAssetRecord> assets{};
  bool operator==(const AgentAssets&) const = default;
};
MARNOX_RECORD(AgentAssets, "AgentAssets", field<&AgentAssets::assets>());

struct AgentAssetSaved {
  AgentAssetRecord asset{};
  bool operator==(const AgentAssetSaved&) const = default;
};
MARNOX_RECORD(AgentAssetSaved, "AgentAssetSaved", field<&AgentAssetSaved::asset>());

struct AgentAssetsDiscovered {
  std::string node_id{};
  std::string user{};
  AgentDocScope scope{};
  std::vector<DiscoveredAgentAsset> assets{};
  bool operator==(const AgentAssetsDiscovered&) const = default;
};
MARNOX_RECORD(AgentAssetsDiscovered, "AgentAssetsDiscovered",
              field<&AgentAssetsDiscovered::node_id>(),
              field<&AgentAssetsDiscovered::user>(),
              field<&AgentAssetsDiscovered::scope>(),
              field<&AgentAssetsDiscovered::assets>());

// Answers both a status request and a preview, like AgentDocStatus.
struct AgentAssetStatus {
  std::string node_id{};
  std::string user{};
  AgentDocScope scope{};
  bool preview = false;
  AgentRenderContext context{};
  std::vector<AgentAssetStatusItem> items{};
  bool operator==(const AgentAssetStatus&) const = default;
};
MARNOX_RECORD(AgentAssetStatus, "AgentAssetStatus",
              field<&AgentAssetStatus::node_id>(),
              field<&AgentAssetStatus::user>(),
              field<&AgentAssetStatus::scope>(),
              field<&AgentAssetStatus::preview>(DefaultWhenMissing | NoArrayDefault),
              field<&AgentAssetStatus::context>(),
              field<&AgentAssetStatus::items>());

struct AgentAssetsApplied {
  std::string node_id{};
  std::string user{};
  std::vector<AgentApplyResult> results{};
  bool operator==(const AgentAssetsApplied&) const = default;
};
MARNOX_RECORD(AgentAssetsApplied, "AgentAssetsApplied",
              field<&AgentAssetsApplied::node_id>(),
              field<&AgentAssetsApplied::user>(),
              field<&AgentAssetsApplied::results>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in agents.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_AGENTS_CODECS(X) \
  X(AgentDocScope)              \
  X(AgentOs)                    \
  X(AgentApplicability)         \
  X(AgentTargetUser)            \
  X(AgentDocTargetMode)         \
  X(AgentDocTarget)             \
  X(AgentDocRecord)             \
  X(AgentFileState)             \
  X(AgentRenderContext)         \
  X(AgentApplyResult)           \
  X(AgentDocTargetStatus)       \
  X(DiscoveredAgentFile)        \
  X(AgentAssetKind)             \
  X(AgentAssetFile)             \
  X(AgentAssetRecord)           \
  X(DiscoveredAssetFile)        \
  X(DiscoveredAgentAsset)       \
  X(AgentAssetFileStatus)       \
  X(AgentAssetStatusItem)       \
  X(AgentVarsRecord)            \
  X(AgentProviderInfo)          \
  X(AgentDocScopeUser)          \
  X(AgentDocScopeProject)
namespace marnox::protocol {
MARNOX_AGENTS_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
