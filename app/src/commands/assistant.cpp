// The MCP server list and the OpenRouter key commands. Each reads its arguments, builds one
// client message and queues it, resolving with null once it is queued; the node's answer
// reaches the user interface only as an event, so nothing waits for it here. The ids of
// `mcp_servers_list` are read as UUIDs with the arguments, so a malformed one fails with
// the argument error; the working directory goes to the node as the page gave it. The key
// of `set_openrouter_settings` is passed on untouched (an empty text included) and kept
// nowhere: it lives only in the queued frame.

#include "forward_row.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/protocol/assistant.hpp"
#include "marnox/protocol/messages/client_message.hpp"

namespace marnox::app::assistant {
namespace {

namespace client = protocol::client;

const CommandRow kRows[] = {
    forward<client::ListMcpServers>("mcp_servers_list"),
    forward<client::GetOpenRouterSettings>("get_openrouter_settings"),
    forward<client::SetOpenRouterSettings>("set_openrouter_settings"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace marnox::app::assistant
