#pragma once
// Each domain's tables, joined by name at run time: its commands (app/src/commands/
// <domain>.cpp) and its routes of node messages (app/src/ws/routes/<domain>.cpp). This
// header names no record, so the dispatcher and the router include no domain.
#include <span>

namespace marnox::app {

struct CommandRow;
namespace ws {
struct RouteRow;
}

namespace shell {  // the connection snapshot, the app log, front-end diagnostics answers
std::span<const CommandRow> commands();
}
namespace windows {  // main and detached windows
std::span<const CommandRow> commands();
}
namespace storage {  // the client's folders on this computer
std::span<const CommandRow> commands();
}
namespace notifications {  // desktop notifications
std::span<const CommandRow> commands();
}
namespace app_info {  // the client's version
std::span<const CommandRow> commands();
}
namespace connection {  // connect and the link commands
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace profiles {  // saved profiles
std::span<const CommandRow> commands();
}
namespace pairing {  // pair_node, network_changed
std::span<const CommandRow> commands();
}
namespace sessions {  // terminal and agent sessions
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace cluster {  // node errors and notices, node administration, pairing secret, discovery
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace files {  // projects, reports, project and node files, git
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace updates {  // node actions and client updates
std::span<const ws::RouteRow> routes();
}
namespace diagnostics {  // the node's requests for this client's diagnostics
std::span<const ws::RouteRow> routes();
}
namespace teams {  // teams and chats
std::span<const ws::RouteRow> routes();
std::span<const CommandRow> commands();  // agent teams
}
namespace agents {  // agent documents, assets, variables, users, providers and pruning
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace git {  // git and worktrees of a project
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace tasks {  // tasks, their runs and moves, reports, the notification feed
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace reports {  // report attachments, read by chunk or saved to a file
std::span<const CommandRow> commands();
}
namespace ssh {  // SSH connections and credentials kept by nodes
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace features {  // the cluster's feature flags (feature_flags takes the standard rule)
std::span<const CommandRow> commands();
}
namespace cloud {  // cloud sign-in, the cloud API proxy and usage reports
std::span<const CommandRow> commands();
}
namespace plugins {  // the plugin registry, status, logs, views and commands (answers handed over whole)
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}

namespace client_update {  // checking, staging and installing updates of this client
std::span<const CommandRow> commands();
}
namespace notes {  // the notes vault, its settings and sync
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace knowledge {  // knowledge entries, the AI set-up, backups and snapshots
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace node_updates {  // node updates and administration, the client's identity and its installers
std::span<const CommandRow> commands();
}
namespace assistant {  // MCP server lists, the OpenRouter key, assistant actions
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace chats {  // chats: their records, turns, attachments and design screens
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace company {  // company workspaces hosted by nodes
std::span<const CommandRow> commands();
std::span<const ws::RouteRow> routes();
}
namespace azure_devops {  // Azure DevOps accounts kept by nodes (every answer takes the standard rule)
std::span<const CommandRow> commands();
}
namespace github {  // GitHub accounts, snapshots, details and actions (answers take the standard rule)
std::span<const CommandRow> commands();
}

}  // namespace marnox::app
