#pragma once
// Every domain's records at once: for code that looks at messages of every area (tests,
// benchmarks, the fuzzer, protocol::visit over a whole catalogue). Application code
// includes the domains it reads instead.
#include "marnox/protocol/agents.hpp"
#include "marnox/protocol/azure_devops.hpp"
#include "marnox/protocol/chats.hpp"
#include "marnox/protocol/cluster.hpp"
#include "marnox/protocol/company.hpp"
#include "marnox/protocol/connection.hpp"
#include "marnox/protocol/diagnostics.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/git.hpp"
#include "marnox/protocol/github.hpp"
#include "marnox/protocol/messages/client_message.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/notes.hpp"
#include "marnox/protocol/plugins.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/protocol/ssh.hpp"
#include "marnox/protocol/tasks.hpp"
#include "marnox/protocol/teams.hpp"
#include "marnox/protocol/updates.hpp"
#include "marnox/protocol/features.hpp"
