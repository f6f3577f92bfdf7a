# This domain's side of the simulated node: its class (src/sim_agents.cpp, marnox/testsupport/
# sim_agents.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(agents CLASS SimAgents ANSWERS 1
  NOTE "Agent documents, assets and variables: what the node holds and how it answers the agent requests of an authenticated link (every connection shares them).")
