# This domain's side of the simulated node: its class (src/sim_plugins.cpp, marnox/testsupport/
# sim_plugins.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(plugins CLASS SimPlugins ANSWERS 6
  NOTE "The plugin registry and its answers (every connection shares them).")
