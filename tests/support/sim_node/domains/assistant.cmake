# This domain's side of the simulated node: its class (src/sim_assistant.cpp, marnox/testsupport/
# sim_assistant.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(assistant CLASS SimAssistant ANSWERS 9
  NOTE "MCP server lists, the OpenRouter key and assistant actions (every connection shares them).")
