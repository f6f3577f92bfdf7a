# This domain's side of the simulated node: its class (src/sim_updates.cpp, marnox/testsupport/
# sim_updates.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(updates CLASS SimUpdates ANSWERS 8
  NOTE "Update settings, acknowledgements and the client installers it offers, streams and serves over HTTP (every connection shares them).")
