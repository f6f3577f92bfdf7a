# This domain's side of the simulated node: its class (src/sim_github.cpp, marnox/testsupport/
# sim_github.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(github CLASS SimGithub ANSWERS 13
  NOTE "GitHub accounts, snapshots, details and their answers (every connection shares them).")
