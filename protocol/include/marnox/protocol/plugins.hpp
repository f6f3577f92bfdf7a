#pragma once
// The plugins records: where a plugin comes from, what its manifest declares (views, hooks,
// an MCP server, commands), how it stands on each node, the targets its commands run
// against, and the view documents nodes render for it. Plugins live and run on the nodes;
// the client reads these records from command arguments and node messages, checks their
// form and writes them on, so their JSON forms below are the whole contract.
//
// Writers never write null inside these records: absent optional values and the empty
// lists and maps the records name are left out. Maps are sorted maps, written in ascending
// byte order of their keys.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Sources and the enumerations of a declaration

// A git repository, or a folder on one node. The tag `kind` may stand anywhere in the
// object; inside a node message it may also be the variant's position (0 or 1).
struct PluginSourceGit {
  std::string url{};
  bool operator==(const PluginSourceGit&) const = default;
};
MARNOX_RECORD(PluginSourceGit, "Git", field<&PluginSourceGit::url>());

struct PluginSourceLocal {
  std::string path{};
  Uuid node_id{};
  bool operator==(const PluginSourceLocal&) const = default;
};
MARNOX_RECORD(PluginSourceLocal, "Local",
              field<&PluginSourceLocal::path>(),
              field<&PluginSourceLocal::node_id>());

struct PluginSource : std::variant<PluginSourceGit, PluginSourceLocal> {
  using variant::variant;
};
MARNOX_TAGGED(PluginSource, "PluginSource", "kind",
              alt<PluginSourceGit>("git"),
              alt<PluginSourceLocal>("local"));

// The node event that triggers a hook. The wire names are dotted, unlike the other
// enumerations' snake case.
enum class PluginEvent : std::uint8_t {
  SessionStarted,
  SessionExited,
  AgentIdle,
  AgentWorking,
  ChatTurnCompleted,
  TaskRunFinished,
};
MARNOX_UNIT_ENUM(PluginEvent, "PluginEvent",
                 unit<PluginEvent::SessionStarted>("session.started"),
                 unit<PluginEvent::SessionExited>("session.exited"),
                 unit<PluginEvent::AgentIdle>("agent.idle"),
                 unit<PluginEvent::AgentWorking>("agent.working"),
                 unit<PluginEvent::ChatTurnCompleted>("chat.turn_completed"),
                 unit<PluginEvent::TaskRunFinished>("task.run_finished"));

enum class PluginCommandScope : std::uint8_t { Global, Session, Project, Node };
MARNOX_UNIT_ENUM(PluginCommandScope, "PluginCommandScope",
                 unit<PluginCommandScope::Global>(),
                 unit<PluginCommandScope::Session>(),
                 unit<PluginCommandScope::Project>(),
                 unit<PluginCommandScope::Node>());

enum class PluginCommandMode : std::uint8_t { Background, Session };
MARNOX_UNIT_ENUM(PluginCommandMode, "PluginCommandMode",
                 unit<PluginCommandMode::Background>(),
                 unit<PluginCommandMode::Session>());

enum class PluginInstallState : std::uint8_t { Ready, Disabled, Failed, NotTargeted };
MARNOX_UNIT_ENUM(PluginInstallState, "PluginInstallState",
                 unit<PluginInstallState::Ready>(),
                 unit<PluginInstallState::Disabled>(),
                 unit<PluginInstallState::Failed>(),
                 unit<PluginInstallState::NotTargeted>());

// ---------------------------------------------------------------------------------------
// The manifest

struct PluginViewDef {
  std::string id{};
  std::string title{};
  std::optional<std::string> icon{};
  std::vector<std::string> run{};
  bool operator==(const PluginViewDef&) const = default;
};
MARNOX_RECORD(PluginViewDef, "PluginViewDef",
              field<&PluginViewDef::id>(),
              field<&PluginViewDef::title>(),
              field<&PluginViewDef::icon>(OmitWhenAbsent),
              field<&PluginViewDef::run>());

struct PluginHookDef {
  PluginEvent event{};
  std::vector<std::string> run{};
  bool operator==(const PluginHookDef&) const = default;
};
MARNOX_RECORD(PluginHookDef, "PluginHookDef",
              field<&PluginHookDef::event>(),
              field<&PluginHookDef::run>());

struct PluginMcpDef {
  std::vector<std::string> run{};
  std::map<std::string, std::string> env{};
  bool operator==(const PluginMcpDef&) const = default;
};
MARNOX_RECORD(PluginMcpDef, "PluginMcpDef",
              field<&PluginMcpDef::run>(),
              field<&PluginMcpDef::env>(DefaultWhenMissing | OmitWhenEmpty));

// A command a plugin offers; an absent `mode` runs it in the background.
struct PluginCommandDef {
  std::string id{};
  std::string title{};
  PluginCommandScope context{};
  std::vector<std::string> run{};
  PluginCommandMode mode = PluginCommandMode::Background;
  bool operator==(const PluginCommandDef&) const = default;
};
MARNOX_RECORD(PluginCommandDef, "PluginCommandDef",
              field<&PluginCommandDef::id>(),
              field<&PluginCommandDef::title>(),
              field<&PluginCommandDef::context>(),
              field<&PluginCommandDef::run>(),
              field<&PluginCommandDef::mode>(DefaultWhenMissing));

// What a plugin declares about itself. Unlike every other record here it refuses a key it
// does not know: a manifest from a newer plugin format is unreadable rather than silently
// cut down. An empty description and an absent one are the same value.
struct PluginManifest {
  using refuses_unknown_fields = void;
  std::string id{};
  std::string name{};
  std::string version{};
  std::string description{};
  std::optional<std::string> min_marnox{};
  std::vector<PluginViewDef> views{};
  std::vector<PluginHookDef> hooks{};
  std::optional<PluginMcpDef> mcp{};
  std::vector<PluginCommandDef> commands{};
  bool operator==(const PluginManifest&) const = default;
};
MARNOX_RECORD(PluginManifest, "PluginManifest",
              field<&PluginManifest::id>(),
              field<&PluginManifest::name>(),
              field<&PluginManifest::version>(),
              field<&PluginManifest::description>(DefaultWhenMissing | OmitWhenEmpty),
              field<&PluginManifest::min_marnox>(OmitWhenAbsent),
              field<&PluginManifest::views>(DefaultWhenMissing | OmitWhenEmpty),
              field<&PluginManifest::hooks>(DefaultWhenMissing | OmitWhenEmpty),
              field<&PluginManifest::mcp>(OmitWhenAbsent),
              field<&PluginManifest::commands>(DefaultWhenMissing | OmitWhenEmpty));

// ---------------------------------------------------------------------------------------
// The registry and the state of each plugin on a node

// One plugin of the cluster's registry. `applies_to` is always written ({} when it names
// nothing); `run_as_users` maps a node ("*" for every node) to the account it runs as.
struct PluginRecord {
  std::string id{};
  PluginSource source{};
  std::optional<std::string> commit{};
  PluginManifest manifest{};
  std::string manifest_hash{};
  bool enabled{};
  AgentApplicability applies_to{};
  std::map<std::string, std::string> run_as_users{};
  bool removed{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const PluginRecord&) const = default;
};
MARNOX_RECORD(PluginRecord, "PluginRecord",
              field<&PluginRecord::id>(),
              field<&PluginRecord::source>(),
              field<&PluginRecord::commit>(OmitWhenAbsent),
              field<&PluginRecord::manifest>(),
              field<&PluginRecord::manifest_hash>(),
              field<&PluginRecord::enabled>(),
              field<&PluginRecord::applies_to>(DefaultWhenMissing),
              field<&PluginRecord::run_as_users>(DefaultWhenMissing | OmitWhenEmpty),
              field<&PluginRecord::removed>(DefaultWhenMissing),
              field<&PluginRecord::created_at>(),
              field<&PluginRecord::updated_at>());

struct PluginNodeStatus {
  std::string plugin_id{};
  PluginInstallState state{};
  std::optional<std::string> commit{};
  std::optional<std::string> dir{};
  std::optional<std::string> error{};
  std::uint64_t hook_runs = 0;
  std::uint64_t hook_failures = 0;
  std::uint64_t hook_dropped = 0;
  bool operator==(const PluginNodeStatus&) const = default;
};
MARNOX_RECORD(PluginNodeStatus, "PluginNodeStatus",
              field<&PluginNodeStatus::plugin_id>(),
              field<&PluginNodeStatus::state>(),
              field<&PluginNodeStatus::commit>(OmitWhenAbsent),
              field<&PluginNodeStatus::dir>(OmitWhenAbsent),
              field<&PluginNodeStatus::error>(OmitWhenAbsent),
              field<&PluginNodeStatus::hook_runs>(DefaultWhenMissing),
              field<&PluginNodeStatus::hook_failures>(DefaultWhenMissing),
              field<&PluginNodeStatus::hook_dropped>(DefaultWhenMissing));

// ---------------------------------------------------------------------------------------
// Running a plugin command

// What a command runs against; the empty target is written {}.
struct PluginCommandTarget {
  std::optional<Uuid> session_id{};
  std::optional<Uuid> project_id{};
  std::optional<std::string> dir{};
  bool operator==(const PluginCommandTarget&) const = default;
};
MARNOX_RECORD(PluginCommandTarget, "PluginCommandTarget",
              field<&PluginCommandTarget::session_id>(OmitWhenAbsent),
              field<&PluginCommandTarget::project_id>(OmitWhenAbsent),
              field<&PluginCommandTarget::dir>(OmitWhenAbsent));

// A terminal session a finished command asks the user interface to open.
struct PluginSessionLaunch {
  std::string command{};
  std::vector<std::string> arguments{};
  std::string working_dir{};
  std::optional<std::string> run_as_user{};
  std::string name{};
  bool operator==(const PluginSessionLaunch&) const = default;
};
MARNOX_RECORD(PluginSessionLaunch, "PluginSessionLaunch",
              field<&PluginSessionLaunch::command>(),
              field<&PluginSessionLaunch::arguments>(),
              field<&PluginSessionLaunch::working_dir>(),
              field<&PluginSessionLaunch::run_as_user>(OmitWhenAbsent),
              field<&PluginSessionLaunch::name>());

// ---------------------------------------------------------------------------------------
// View documents: tones, buttons, toasts, form fields and the nine kinds of block

enum class PluginTone : std::uint8_t { Neutral, Info, Success, Warning, Danger };
MARNOX_UNIT_ENUM(PluginTone, "PluginTone",
                 unit<PluginTone::Neutral>(),
                 unit<PluginTone::Info>(),
                 unit<PluginTone::Success>(),
                 unit<PluginTone::Warning>(),
                 unit<PluginTone::Danger>());

// Every tone is written, "neutral" included, so the page never has to guess a default.
struct PluginButton {
  std::string label{};
  std::string action{};
  PluginTone tone = PluginTone::Neutral;
  std::optional<std::string> confirm{};
  std::map<std::string, std::string> values{};
  bool operator==(const PluginButton&) const = default;
};
MARNOX_RECORD(PluginButton, "PluginButton",
              field<&PluginButton::label>(),
              field<&PluginButton::action>(),
              field<&PluginButton::tone>(DefaultWhenMissing),
              field<&PluginButton::confirm>(OmitWhenAbsent),
              field<&PluginButton::values>(DefaultWhenMissing | OmitWhenEmpty));

struct PluginToast {
  std::string message{};
  PluginTone tone = PluginTone::Neutral;
  bool operator==(const PluginToast&) const = default;
};
MARNOX_RECORD(PluginToast, "PluginToast",
              field<&PluginToast::message>(),
              field<&PluginToast::tone>(DefaultWhenMissing));

enum class PluginFieldKind : std::uint8_t { Text, Textarea, Number, Select, Checkbox };
MARNOX_UNIT_ENUM(PluginFieldKind, "PluginFieldKind",
                 unit<PluginFieldKind::Text>(),
                 unit<PluginFieldKind::Textarea>(),
                 unit<PluginFieldKind::Number>(),
                 unit<PluginFieldKind::Select>(),
                 unit<PluginFieldKind::Checkbox>());

struct PluginFieldOption {
  std::string value{};
  std::string label{};
  bool operator==(const PluginFieldOption&) const = default;
};
MARNOX_RECORD(PluginFieldOption, "PluginFieldOption",
              field<&PluginFieldOption::value>(),
              field<&PluginFieldOption::label>());

// Every value is text whatever the kind: a checkbox starts ticked when `value` is "true".
struct PluginField {
  std::string name{};
  std::string label{};
  PluginFieldKind kind{};
  std::optional<std::string> value{};
  std::optional<std::string> placeholder{};
  std::vector<PluginFieldOption> options{};
  bool required = false;
  bool operator==(const PluginField&) const = default;
};
MARNOX_RECORD(PluginField, "PluginField",
              field<&PluginField::name>(),
              field<&PluginField::label>(),
              field<&PluginField::kind>(),
              field<&PluginField::value>(OmitWhenAbsent),
              field<&PluginField::placeholder>(OmitWhenAbsent),
              field<&PluginField::options>(DefaultWhenMissing | OmitWhenEmpty),
              field<&PluginField::required>(DefaultWhenMissing));

struct PluginKvItem {
  std::string label{};
  std::string value{};
  bool operator==(const PluginKvItem&) const = default;
};
MARNOX_RECORD(PluginKvItem, "PluginKvItem",
              field<&PluginKvItem::label>(),
              field<&PluginKvItem::value>());

// A figure's value is text: the plugin formats it.
struct PluginStat {
  std::string label{};
  std::string value{};
  PluginTone tone = PluginTone::Neutral;
  bool operator==(const PluginStat&) const = default;
};
MARNOX_RECORD(PluginStat, "PluginStat",
              field<&PluginStat::label>(),
              field<&PluginStat::value>(),
              field<&PluginStat::tone>(DefaultWhenMissing));

struct PluginBadge {
  std::string text{};
  PluginTone tone = PluginTone::Neutral;
  bool operator==(const PluginBadge&) const = default;
};
MARNOX_RECORD(PluginBadge, "PluginBadge",
              field<&PluginBadge::text>(),
              field<&PluginBadge::tone>(DefaultWhenMissing));

// Cells stand under the table's columns by position; their counts are not tied.
struct PluginTableRow {
  std::vector<std::string> cells{};
  std::vector<PluginButton> actions{};
  bool operator==(const PluginTableRow&) const = default;
};
MARNOX_RECORD(PluginTableRow, "PluginTableRow",
              field<&PluginTableRow::cells>(),
              field<&PluginTableRow::actions>(DefaultWhenMissing | OmitWhenEmpty));

// The kinds of block. Every field is required and always written; a list may be empty.
struct PluginBlockHeading {
  std::string text{};
  bool operator==(const PluginBlockHeading&) const = default;
};
MARNOX_RECORD(PluginBlockHeading, "Heading", field<&PluginBlockHeading::text>());

struct PluginBlockMarkdown {
  std::string text{};
  bool operator==(const PluginBlockMarkdown&) const = default;
};
MARNOX_RECORD(PluginBlockMarkdown, "Markdown", field<&PluginBlockMarkdown::text>());

struct PluginBlockKv {
  std::vector<PluginKvItem> items{};
  bool operator==(const PluginBlockKv&) const = default;
};
MARNOX_RECORD(PluginBlockKv, "Kv", field<&PluginBlockKv::items>());

struct PluginBlockStats {
  std::vector<PluginStat> items{};
  bool operator==(const PluginBlockStats&) const = default;
};
MARNOX_RECORD(PluginBlockStats, "Stats", field<&PluginBlockStats::items>());

struct PluginBlockBadges {
  std::vector<PluginBadge> items{};
  bool operator==(const PluginBlockBadges&) const = default;
};
MARNOX_RECORD(PluginBlockBadges, "Badges", field<&PluginBlockBadges::items>());

struct PluginBlockTable {
  std::vector<std::string> columns{};
  std::vector<PluginTableRow> rows{};
  bool operator==(const PluginBlockTable&) const = default;
};
MARNOX_RECORD(PluginBlockTable, "Table",
              field<&PluginBlockTable::columns>(),
              field<&PluginBlockTable::rows>());

struct PluginBlockButtons {
  std::vector<PluginButton> items{};
  bool operator==(const PluginBlockButtons&) const = default;
};
MARNOX_RECORD(PluginBlockButtons, "Buttons", field<&PluginBlockButtons::items>());

struct PluginBlockForm {
  std::vector<PluginField> fields{};
  PluginButton submit{};
  bool operator==(const PluginBlockForm&) const = default;
};
MARNOX_RECORD(PluginBlockForm, "Form",
              field<&PluginBlockForm::fields>(),
              field<&PluginBlockForm::submit>());

// An error the plugin shows inside its view; a block that fails to read is never one.
struct PluginBlockError {
  std::string message{};
  bool operator==(const PluginBlockError&) const = default;
};
MARNOX_RECORD(PluginBlockError, "Error", field<&PluginBlockError::message>());

// The tag `type` may stand anywhere in the object; inside a node message it may also be
// the kind's position (0 to 8).
struct PluginBlock : std::variant<PluginBlockHeading, PluginBlockMarkdown, PluginBlockKv, PluginBlockStats,
                                  PluginBlockBadges, PluginBlockTable, PluginBlockButtons, PluginBlockForm,
                                  PluginBlockError> {
  using variant::variant;
};
MARNOX_TAGGED(PluginBlock, "PluginBlock", "type",
              alt<PluginBlockHeading>("heading"),
              alt<PluginBlockMarkdown>("markdown"),
              alt<PluginBlockKv>("kv"),
              alt<PluginBlockStats>("stats"),
              alt<PluginBlockBadges>("badges"),
              alt<PluginBlockTable>("table"),
              alt<PluginBlockButtons>("buttons"),
              alt<PluginBlockForm>("form"),
              alt<PluginBlockError>("error"));

// One rendered view; the empty object is a document without blocks. `blocks` is always
// written.
struct PluginViewDoc {
  std::optional<std::string> title{};
  std::vector<PluginBlock> blocks{};
  std::optional<std::uint32_t> refresh_secs{};
  bool operator==(const PluginViewDoc&) const = default;
};
MARNOX_RECORD(PluginViewDoc, "PluginViewDoc",
              field<&PluginViewDoc::title>(OmitWhenAbsent),
              field<&PluginViewDoc::blocks>(DefaultWhenMissing),
              field<&PluginViewDoc::refresh_secs>(OmitWhenAbsent));

// The answer to a render or an action: a new document, a passing notice, both or neither.
struct PluginViewReply {
  std::optional<PluginViewDoc> view{};
  std::optional<PluginToast> toast{};
  bool operator==(const PluginViewReply&) const = default;
};
MARNOX_RECORD(PluginViewReply, "PluginViewReply",
              field<&PluginViewReply::view>(OmitWhenAbsent),
              field<&PluginViewReply::toast>(OmitWhenAbsent));

MARNOX_CODEC_EXTERN(PluginSource)
MARNOX_CODEC_EXTERN(PluginEvent)
MARNOX_CODEC_EXTERN(PluginCommandScope)
MARNOX_CODEC_EXTERN(PluginCommandMode)
MARNOX_CODEC_EXTERN(PluginInstallState)
MARNOX_CODEC_EXTERN(PluginViewDef)
MARNOX_CODEC_EXTERN(PluginHookDef)
MARNOX_CODEC_EXTERN(PluginMcpDef)
MARNOX_CODEC_EXTERN(PluginCommandDef)
MARNOX_CODEC_EXTERN(PluginManifest)
MARNOX_CODEC_EXTERN(PluginRecord)
MARNOX_CODEC_EXTERN(PluginNodeStatus)
MARNOX_CODEC_EXTERN(PluginCommandTarget)
MARNOX_CODEC_EXTERN(PluginSessionLaunch)
MARNOX_CODEC_EXTERN(PluginTone)
MARNOX_CODEC_EXTERN(PluginButton)
MARNOX_CODEC_EXTERN(PluginToast)
MARNOX_CODEC_EXTERN(PluginFieldKind)
MARNOX_CODEC_EXTERN(PluginFieldOption)
MARNOX_CODEC_EXTERN(PluginField)
MARNOX_CODEC_EXTERN(PluginKvItem)
MARNOX_CODEC_EXTERN(PluginStat)
MARNOX_CODEC_EXTERN(PluginBadge)
MARNOX_CODEC_EXTERN(PluginTableRow)
MARNOX_CODEC_EXTERN(PluginBlock)
MARNOX_CODEC_EXTERN(PluginViewDoc)
MARNOX_CODEC_EXTERN(PluginViewReply)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Plugin requests. Node ids are UUIDs here (null when none); the maps are written sorted
// and left out when empty.

struct ListPlugins {
  bool operator==(const ListPlugins&) const = default;
};
MARNOX_RECORD(ListPlugins, "ListPlugins");

struct InspectPlugin {
  PluginSource source{};
  std::optional<std::string> git_ref{};
  std::optional<Uuid> node_id{};
  bool operator==(const InspectPlugin&) const = default;
};
MARNOX_RECORD(InspectPlugin, "InspectPlugin",
              field<&InspectPlugin::source>(),
              field<&InspectPlugin::git_ref>(OmitWhenAbsent).on_page(PageBlankIsNone),
              field<&InspectPlugin::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct SavePlugin {
  PluginRecord plugin{};
  bool operator==(const SavePlugin&) const = default;
};
MARNOX_RECORD(SavePlugin, "SavePlugin", field<&SavePlugin::plugin>());

struct RemovePlugin {
  std::string id{};
  bool operator==(const RemovePlugin&) const = default;
};
MARNOX_RECORD(RemovePlugin, "RemovePlugin", field<&RemovePlugin::id>());

struct GetPluginStatus {
  std::optional<Uuid> node_id{};
  bool operator==(const GetPluginStatus&) const = default;
};
MARNOX_RECORD(GetPluginStatus, "GetPluginStatus", field<&GetPluginStatus::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct GetPluginLog {
  std::string plugin_id{};
  std::optional<Uuid> node_id{};
  bool operator==(const GetPluginLog&) const = default;
};
MARNOX_RECORD(GetPluginLog, "GetPluginLog",
              field<&GetPluginLog::plugin_id>(),
              field<&GetPluginLog::node_id>().on_page(PageIdText | PageEmptyIsNone));

struct RenderPluginView {
  std::string plugin_id{};
  std::string view_id{};
  std::optional<Uuid> node_id{};
  std::map<std::string, std::string> params{};
  bool operator==(const RenderPluginView&) const = default;
};
MARNOX_RECORD(RenderPluginView, "RenderPluginView",
              field<&RenderPluginView::plugin_id>(),
              field<&RenderPluginView::view_id>(),
              field<&RenderPluginView::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&RenderPluginView::params>(OmitWhenEmpty).on_page(PageDefaultWhenMissing));

struct PluginViewAction {
  std::string plugin_id{};
  std::string view_id{};
  std::optional<Uuid> node_id{};
  std::string action{};
  std::map<std::string, std::string> values{};
  bool operator==(const PluginViewAction&) const = default;
};
MARNOX_RECORD(PluginViewAction, "PluginViewAction",
              field<&PluginViewAction::plugin_id>(),
              field<&PluginViewAction::view_id>(),
              field<&PluginViewAction::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&PluginViewAction::action>(),
              field<&PluginViewAction::values>(OmitWhenEmpty).on_page(PageDefaultWhenMissing));

// `target` is always written, {} for the empty target.
struct RunPluginCommand {
  std::string plugin_id{};
  std::string command_id{};
  std::optional<Uuid> node_id{};
  PluginCommandTarget target{};
  bool operator==(const RunPluginCommand&) const = default;
};
MARNOX_RECORD(RunPluginCommand, "RunPluginCommand",
              field<&RunPluginCommand::plugin_id>(),
              field<&RunPluginCommand::command_id>(),
              field<&RunPluginCommand::node_id>().on_page(PageIdText | PageEmptyIsNone),
              field<&RunPluginCommand::target>().on_page(PageDefaultWhenMissing));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Plugin answers. Each reaches the user interface whole, written by the message writer;
// node ids are plain text here and are not checked.

struct Plugins {
  std::vector<PluginRecord> plugins{};
  bool operator==(const Plugins&) const = default;
};
MARNOX_RECORD(Plugins, "Plugins", field<&Plugins::plugins>());

struct PluginInspected {
  std::string node_id{};
  PluginSource source{};
  std::optional<std::string> commit{};
  PluginManifest manifest{};
  std::string manifest_hash{};
  bool operator==(const PluginInspected&) const = default;
};
MARNOX_RECORD(PluginInspected, "PluginInspected",
              field<&PluginInspected::node_id>(),
              field<&PluginInspected::source>(),
              field<&PluginInspected::commit>(OmitWhenAbsent),
              field<&PluginInspected::manifest>(),
              field<&PluginInspected::manifest_hash>());

struct PluginSaved {
  PluginRecord plugin{};
  bool operator==(const PluginSaved&) const = default;
};
MARNOX_RECORD(PluginSaved, "PluginSaved", field<&PluginSaved::plugin>());

// `id` is the plugin's own id, not a UUID.
struct PluginRemoved {
  std::string id{};
  bool operator==(const PluginRemoved&) const = default;
};
MARNOX_RECORD(PluginRemoved, "PluginRemoved", field<&PluginRemoved::id>());

struct PluginStatus {
  std::string node_id{};
  std::vector<PluginNodeStatus> items{};
  bool operator==(const PluginStatus&) const = default;
};
MARNOX_RECORD(PluginStatus, "PluginStatus",
              field<&PluginStatus::node_id>(),
              field<&PluginStatus::items>());

struct PluginLog {
  std::string node_id{};
  std::string plugin_id{};
  std::string text{};
  bool operator==(const PluginLog&) const = default;
};
MARNOX_RECORD(PluginLog, "PluginLog",
              field<&PluginLog::node_id>(),
              field<&PluginLog::plugin_id>(),
              field<&PluginLog::text>());

struct PluginViewRendered {
  std::string node_id{};
  std::string plugin_id{};
  std::string view_id{};
  PluginViewReply reply{};
  bool operator==(const PluginViewRendered&) const = default;
};
MARNOX_RECORD(PluginViewRendered, "PluginViewRendered",
              field<&PluginViewRendered::node_id>(),
              field<&PluginViewRendered::plugin_id>(),
              field<&PluginViewRendered::view_id>(),
              field<&PluginViewRendered::reply>());

// `exit_code` is written as null when the node reports none; `toast` and `launch` are left
// out. In the array form a missing `exit_code` element is none, like a missing key (the
// required `output` after it still fails the message).
struct PluginCommandFinished {
  std::string node_id{};
  std::string plugin_id{};
  std::string command_id{};
  std::optional<std::int32_t> exit_code{};
  std::string output{};
  std::optional<PluginToast> toast{};
  std::optional<PluginSessionLaunch> launch{};
  bool operator==(const PluginCommandFinished&) const = default;
};
MARNOX_RECORD(PluginCommandFinished, "PluginCommandFinished",
              field<&PluginCommandFinished::node_id>(),
              field<&PluginCommandFinished::plugin_id>(),
              field<&PluginCommandFinished::command_id>(),
              field<&PluginCommandFinished::exit_code>(ArrayDefault),
              field<&PluginCommandFinished::output>(),
              field<&PluginCommandFinished::toast>(OmitWhenAbsent),
              field<&PluginCommandFinished::launch>(OmitWhenAbsent));

struct PluginError {
  std::optional<std::string> plugin_id{};
  std::string message{};
  bool operator==(const PluginError&) const = default;
};
MARNOX_RECORD(PluginError, "PluginError",
              field<&PluginError::plugin_id>(OmitWhenAbsent | ValueOmitWhenAbsent),
              field<&PluginError::message>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in plugins.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_PLUGINS_CODECS(X) \
  X(PluginSource)                \
  X(PluginEvent)                 \
  X(PluginCommandScope)          \
  X(PluginCommandMode)           \
  X(PluginInstallState)          \
  X(PluginViewDef)               \
  X(PluginHookDef)               \
  X(PluginMcpDef)                \
  X(PluginCommandDef)            \
  X(PluginManifest)              \
  X(PluginRecord)                \
  X(PluginNodeStatus)            \
  X(PluginCommandTarget)         \
  X(PluginSessionLaunch)         \
  X(PluginTone)                  \
  X(PluginButton)                \
  X(PluginToast)                 \
  X(PluginFieldKind)             \
  X(PluginFieldOption)           \
  X(PluginField)                 \
  X(PluginKvItem)                \
  X(PluginStat)                  \
  X(PluginBadge)                 \
  X(PluginTableRow)              \
  X(PluginBlock)                 \
  X(PluginViewDoc)               \
  X(PluginViewReply)             \
  X(PluginSourceGit)             \
  X(PluginSourceLocal)           \
  X(PluginBlockHeading)          \
  X(PluginBlockMarkdown)         \
  X(PluginBlockKv)               \
  X(PluginBlockStats)            \
  X(PluginBlockBadges)           \
  X(PluginBlockTable)            \
  X(PluginBlockButtons)          \
  X(PluginBlockForm)             \
  X(PluginBlockError)
namespace marnox::protocol {
MARNOX_PLUGINS_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
