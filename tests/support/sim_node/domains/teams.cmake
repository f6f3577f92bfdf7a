# This domain's side of the simulated node: its class (src/sim_teams.cpp, marnox/testsupport/
# sim_teams.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(teams CLASS SimTeams ANSWERS 2
  NOTE "Agent teams: what the node holds, how it answers the team requests (every connection shares them) and the messages it can send unasked (push_text their text_of).")
