// The Azure DevOps commands. Accounts, their credentials and every read and action live on
// the node that hosts them; each command here reads its arguments, builds one request and
// queues it, resolving with null once it is queued. The node's answer reaches the user
// interface only as an event, so nothing waits for it, and nothing of a request (a token
// above all) is kept or logged here.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/azure_devops.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "send_request.hpp"

namespace marnox::app::azure_devops {
namespace {

namespace client = protocol::client;
using protocol::Uuid;

Task<Status<>> accounts_list(CallContext& ctx) {
  auto task = send_request(ctx, client::ListAzureDevopsAccounts{});
  co_return co_await std::move(task);
}

struct SaveArgs {
  protocol::AzureDevopsAccountConfig account;
};
MARNOX_RECORD(SaveArgs, "SaveArgs", field("account", &SaveArgs::account));

// The id is the record's own: the client makes none up.
Task<Status<>> account_save(CallContext& ctx, const SaveArgs& a) {
  auto task = send_request(ctx, client::SaveAzureDevopsAccount{a.account});
  co_return co_await std::move(task);
}

struct DeleteArgs {
  Uuid id;
};
MARNOX_RECORD(DeleteArgs, "DeleteArgs", field("id", &DeleteArgs::id));

Task<Status<>> account_delete(CallContext& ctx, const DeleteArgs& a) {
  auto task = send_request(ctx, client::DeleteAzureDevopsAccount{a.id});
  co_return co_await std::move(task);
}

struct TokenArgs {
  Uuid account_id;
  std::string token;
};
MARNOX_RECORD(TokenArgs, "TokenArgs", field("accountId", &TokenArgs::account_id),
              field("token", &TokenArgs::token, Masked));

// The token goes to the node once; no copy stays here and no answer brings it back.
Task<Status<>> set_token(CallContext& ctx, const TokenArgs& a) {
  auto task = send_request(ctx, client::SetAzureDevopsToken{a.account_id, a.token});
  co_return co_await std::move(task);
}

struct AzCliArgs {
  Uuid account_id;
  std::optional<std::string> run_as_user;
};
MARNOX_RECORD(AzCliArgs, "AzCliArgs", field("accountId", &AzCliArgs::account_id),
              field("runAsUser", &AzCliArgs::run_as_user));

// The sign-in itself happens on the node, as the user named there; the name is sent as
// given, blanks and all, for the node to judge.
Task<Status<>> use_az_cli(CallContext& ctx, const AzCliArgs& a) {
  auto task = send_request(ctx, client::UseAzureDevopsAzCli{a.account_id, a.run_as_user});
  co_return co_await std::move(task);
}

struct AccountArgs {
  Uuid account_id;
};
MARNOX_RECORD(AccountArgs, "AccountArgs", field("accountId", &AccountArgs::account_id));

Task<Status<>> snapshot(CallContext& ctx, const AccountArgs& a) {
  auto task = send_request(ctx, client::GetAzureDevopsSnapshot{a.account_id});
  co_return co_await std::move(task);
}

Task<Status<>> refresh(CallContext& ctx, const AccountArgs& a) {
  auto task = send_request(ctx, client::RefreshAzureDevops{a.account_id});
  co_return co_await std::move(task);
}

struct PullArgs {
  Uuid account_id;
  std::string repo;
  std::uint64_t pull_id{};
};
MARNOX_RECORD(PullArgs, "PullArgs", field("accountId", &PullArgs::account_id), field("repo", &PullArgs::repo),
              field("pullId", &PullArgs::pull_id));

Task<Status<>> pull(CallContext& ctx, const PullArgs& a) {
  auto task = send_request(ctx, client::GetAzureDevopsPull{a.account_id, a.repo, a.pull_id});
  co_return co_await std::move(task);
}

struct PullActionArgs {
  Uuid account_id;
  std::string repo;
  std::uint64_t pull_id{};
  protocol::AzureDevopsPullAction action;
  std::string request_id;
};
MARNOX_RECORD(PullActionArgs, "PullActionArgs", field("accountId", &PullActionArgs::account_id),
              field("repo", &PullActionArgs::repo), field("pullId", &PullActionArgs::pull_id),
              field("action", &PullActionArgs::action), field("requestId", &PullActionArgs::request_id));

// The request id is the caller's own text: the answer echoes it, and nothing here checks it.
Task<Status<>> pull_action(CallContext& ctx, const PullActionArgs& a) {
  auto task = send_request(ctx, client::AzureDevopsPullAction{a.account_id, a.repo, a.pull_id, a.action, a.request_id});
  co_return co_await std::move(task);
}

struct BuildArgs {
  Uuid account_id;
  std::string project;
  std::uint64_t build_id{};
};
MARNOX_RECORD(BuildArgs, "BuildArgs", field("accountId", &BuildArgs::account_id),
              field("project", &BuildArgs::project), field("buildId", &BuildArgs::build_id));

Task<Status<>> build(CallContext& ctx, const BuildArgs& a) {
  auto task = send_request(ctx, client::GetAzureDevopsBuild{a.account_id, a.project, a.build_id});
  co_return co_await std::move(task);
}

struct BuildLogArgs {
  Uuid account_id;
  std::string project;
  std::uint64_t build_id{};
  std::uint64_t log_id{};
};
MARNOX_RECORD(BuildLogArgs, "BuildLogArgs", field("accountId", &BuildLogArgs::account_id),
              field("project", &BuildLogArgs::project), field("buildId", &BuildLogArgs::build_id),
              field("logId", &BuildLogArgs::log_id));

Task<Status<>> build_log(CallContext& ctx, const BuildLogArgs& a) {
  auto task = send_request(ctx, client::GetAzureDevopsBuildLog{a.account_id, a.project, a.build_id, a.log_id});
  co_return co_await std::move(task);
}

struct BuildActionArgs {
  Uuid account_id;
  std::string project;
  std::uint64_t build_id{};
  protocol::AzureDevopsBuildAction action;
  std::string request_id;
};
MARNOX_RECORD(BuildActionArgs, "BuildActionArgs", field("accountId", &BuildActionArgs::account_id),
              field("project", &BuildActionArgs::project), field("buildId", &BuildActionArgs::build_id),
              field("action", &BuildActionArgs::action), field("requestId", &BuildActionArgs::request_id));

Task<Status<>> build_action(CallContext& ctx, const BuildActionArgs& a) {
  auto task = send_request(ctx, client::AzureDevopsBuildAction{a.account_id, a.project, a.build_id, a.action, a.request_id});
  co_return co_await std::move(task);
}

struct WorkItemArgs {
  Uuid account_id;
  std::string org;
  std::uint64_t id{};
};
MARNOX_RECORD(WorkItemArgs, "WorkItemArgs", field("accountId", &WorkItemArgs::account_id),
              field("org", &WorkItemArgs::org), field("id", &WorkItemArgs::id));

Task<Status<>> work_item(CallContext& ctx, const WorkItemArgs& a) {
  auto task = send_request(ctx, client::GetAzureDevopsWorkItem{a.account_id, a.org, a.id});
  co_return co_await std::move(task);
}

struct WorkItemActionArgs {
  Uuid account_id;
  std::string org;
  std::uint64_t id{};
  protocol::AzureDevopsWorkItemAction action;
  std::string request_id;
};
MARNOX_RECORD(WorkItemActionArgs, "WorkItemActionArgs", field("accountId", &WorkItemActionArgs::account_id),
              field("org", &WorkItemActionArgs::org), field("id", &WorkItemActionArgs::id),
              field("action", &WorkItemActionArgs::action), field("requestId", &WorkItemActionArgs::request_id));

Task<Status<>> work_item_action(CallContext& ctx, const WorkItemActionArgs& a) {
  auto task = send_request(ctx, client::AzureDevopsWorkItemAction{a.account_id, a.org, a.id, a.action, a.request_id});
  co_return co_await std::move(task);
}

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    command<&accounts_list>("azure_devops_accounts_list", kRepeats),
    command<&account_save>("azure_devops_account_save", kRepeats),
    command<&account_delete>("azure_devops_account_delete", kRepeats),
    command<&set_token>("azure_devops_set_token", kRepeats),
    command<&use_az_cli>("azure_devops_use_az_cli", kRepeats),
    command<&snapshot>("azure_devops_snapshot", kRepeats),
    command<&refresh>("azure_devops_refresh", kRepeats),
    command<&pull>("azure_devops_pull", kRepeats),
    command<&pull_action>("azure_devops_pull_action", kRepeats),
    command<&build>("azure_devops_build", kRepeats),
    command<&build_log>("azure_devops_build_log", kRepeats),
    command<&build_action>("azure_devops_build_action", kRepeats),
    command<&work_item>("azure_devops_work_item", kRepeats),
    command<&work_item_action>("azure_devops_work_item_action", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::azure_devops
