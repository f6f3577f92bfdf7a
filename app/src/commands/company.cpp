// The company workspace commands. A company lives on its host node, which answers every
// request later and at its own pace; each command reads its arguments, builds one client
// message and queues it on the active link, resolving with null once it is queued. The
// page pairs the answers (events) with its requests by the request id it chose or by the
// company id. A configuration argument is decoded and written again, so keys it does not
// define are dropped and its defaults are filled in; the repository token is moved into
// its message and kept nowhere after the call.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/app/state.hpp"
#include "marnox/protocol/company.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "send_request.hpp"

namespace marnox::app::company {
namespace {

namespace client = protocol::client;
using protocol::Uuid;

// ---- configurations and the token ---------------------------------------------------------------

Task<Status<>> company_list(CallContext& ctx) {
  auto task = send_request(ctx, client::ListCompanies{});
  co_return co_await std::move(task);
}

struct SaveArgs {
  protocol::CompanyConfig company;
};
MARNOX_RECORD(SaveArgs, "SaveArgs", field("company", &SaveArgs::company));

Task<Status<>> company_save(CallContext& ctx, const SaveArgs& a) {
  auto task = send_request(ctx, client::SaveCompany{a.company});
  co_return co_await std::move(task);
}

struct DeleteArgs {
  Uuid id;
};
MARNOX_RECORD(DeleteArgs, "DeleteArgs", field("id", &DeleteArgs::id));

Task<Status<>> company_delete(CallContext& ctx, const DeleteArgs& a) {
  auto task = send_request(ctx, client::DeleteCompany{a.id});
  co_return co_await std::move(task);
}

struct TokenArgs {
  Uuid company_id;
  std::string token;
};
MARNOX_RECORD(TokenArgs, "TokenArgs", field("companyId", &TokenArgs::company_id),
              field("token", &TokenArgs::token, Masked));

// The token lives in the arguments and the message only, both gone when the call ends.
Task<Status<>> company_set_token(CallContext& ctx, const TokenArgs& a) {
  auto task = send_request(ctx, client::SetCompanyToken{a.company_id, a.token});
  co_return co_await std::move(task);
}

// ---- what the node reports -----------------------------------------------------------------------

struct CompanyArgs {
  Uuid company_id;
};
MARNOX_RECORD(CompanyArgs, "CompanyArgs", field("companyId", &CompanyArgs::company_id));

Task<Status<>> company_snapshot(CallContext& ctx, const CompanyArgs& a) {
  auto task = send_request(ctx, client::GetCompanySnapshot{a.company_id});
  co_return co_await std::move(task);
}

Task<Status<>> company_refresh(CallContext& ctx, const CompanyArgs& a) {
  auto task = send_request(ctx, client::RefreshCompany{a.company_id});
  co_return co_await std::move(task);
}

Task<Status<>> company_docs(CallContext& ctx, const CompanyArgs& a) {
  auto task = send_request(ctx, client::GetCompanyDocs{a.company_id});
  co_return co_await std::move(task);
}

Task<Status<>> company_usage(CallContext& ctx, const CompanyArgs& a) {
  auto task = send_request(ctx, client::GetCompanyUsage{a.company_id});
  co_return co_await std::move(task);
}

struct ThreadArgs {
  Uuid company_id;
  std::uint64_t number;
};
MARNOX_RECORD(ThreadArgs, "ThreadArgs", field("companyId", &ThreadArgs::company_id),
              field("number", &ThreadArgs::number));

Task<Status<>> company_thread(CallContext& ctx, const ThreadArgs& a) {
  auto task = send_request(ctx, client::GetCompanyThread{a.company_id, a.number});
  co_return co_await std::move(task);
}

// ---- the owner's actions ----------------------------------------------------------------------------
// Texts go as given (blanks and empty texts included) and request ids are the page's own:
// two requests with one id are both sent.

struct CommentArgs {
  Uuid company_id;
  std::uint64_t number;
  std::string body;
  std::string request_id;
};
MARNOX_RECORD(CommentArgs, "CommentArgs", field("companyId", &CommentArgs::company_id),
              field("number", &CommentArgs::number), field("body", &CommentArgs::body),
              field("requestId", &CommentArgs::request_id));

Task<Status<>> company_comment(CallContext& ctx, const CommentArgs& a) {
  auto task = send_request(ctx, client::PostCompanyComment{a.company_id, a.number, a.body, a.request_id});
  co_return co_await std::move(task);
}

struct CeoThreadArgs {
  Uuid company_id;
  std::string title;
  std::string body;
  std::string request_id;
};
MARNOX_RECORD(CeoThreadArgs, "CeoThreadArgs", field("companyId", &CeoThreadArgs::company_id),
              field("title", &CeoThreadArgs::title), field("body", &CeoThreadArgs::body),
              field("requestId", &CeoThreadArgs::request_id));

Task<Status<>> company_create_ceo_thread(CallContext& ctx, const CeoThreadArgs& a) {
  auto task = send_request(ctx, client::CreateCeoThread{a.company_id, a.title, a.body, a.request_id});
  co_return co_await std::move(task);
}

struct ResolveArgs {
  Uuid company_id;
  std::uint64_t number;
  protocol::CompanyDecision decision;
  std::optional<std::string> note;
  bool close;
  std::optional<std::string> expected_head_sha;
  std::string request_id;
};
MARNOX_RECORD(ResolveArgs, "ResolveArgs", field("companyId", &ResolveArgs::company_id),
              field("number", &ResolveArgs::number), field("decision", &ResolveArgs::decision),
              field("note", &ResolveArgs::note), field("close", &ResolveArgs::close),
              field("expectedHeadSha", &ResolveArgs::expected_head_sha),
              field("requestId", &ResolveArgs::request_id));

Task<Status<>> company_resolve(CallContext& ctx, const ResolveArgs& a) {
  auto task = send_request(ctx, client::ResolveCompanyItem{a.company_id, a.number, a.decision, a.note, a.close,
                                                    a.expected_head_sha, a.request_id});
  co_return co_await std::move(task);
}

struct OwnerActionArgs {
  Uuid company_id;
  protocol::CompanyOwnerAction action;
  std::string request_id;
};
MARNOX_RECORD(OwnerActionArgs, "OwnerActionArgs", field("companyId", &OwnerActionArgs::company_id),
              field("action", &OwnerActionArgs::action), field("requestId", &OwnerActionArgs::request_id));

Task<Status<>> company_owner_action(CallContext& ctx, const OwnerActionArgs& a) {
  auto task = send_request(ctx, client::CompanyOwnerAction{a.company_id, a.action, a.request_id});
  co_return co_await std::move(task);
}

// Arguments come from the page's own parse of them, which keeps the later of a repeated
// key at every depth.
constexpr Repeats kRepeats = Repeats::LastWins;

const CommandRow kRows[] = {
    command<&company_list>("company_list", kRepeats),
    command<&company_save>("company_save", kRepeats),
    command<&company_delete>("company_delete", kRepeats),
    command<&company_set_token>("company_set_token", kRepeats),
    command<&company_snapshot>("company_snapshot", kRepeats),
    command<&company_refresh>("company_refresh", kRepeats),
    command<&company_thread>("company_thread", kRepeats),
    command<&company_comment>("company_comment", kRepeats),
    command<&company_create_ceo_thread>("company_create_ceo_thread", kRepeats),
    command<&company_resolve>("company_resolve", kRepeats),
    command<&company_docs>("company_docs", kRepeats),
    command<&company_usage>("company_usage", kRepeats),
    command<&company_owner_action>("company_owner_action", kRepeats),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::company
