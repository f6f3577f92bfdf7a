#pragma once
// A simulated node for end-to-end tests (sim_node_core.hpp) with every domain's side, for
// the sources that ask a domain or push its messages.
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/sim_domains.hpp"
#include "marnox/testsupport/sim_node_core.hpp"
