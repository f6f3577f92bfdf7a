# This domain's side of the simulated node: its class (src/sim_sessions.cpp, marnox/testsupport/
# sim_sessions.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(sessions CLASS SimSessions ANSWERS 0
  NOTE "Terminal and agent sessions: what the node holds, how it answers the session requests of an authenticated link (every connection shares them), and the messages it can send unasked (push what they return).")
