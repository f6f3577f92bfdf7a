# This domain's side of the simulated node: its class (src/sim_ssh.cpp, marnox/testsupport/
# sim_ssh.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(ssh CLASS SimSsh ANSWERS 5
  NOTE "SSH connections, credentials and feature flags: what the node holds and how it answers.")
