# This domain's side of the simulated node: its class (src/sim_cluster.cpp, marnox/testsupport/
# sim_cluster.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(cluster CLASS SimCluster ANSWERS 4
  NOTE "The cluster it reports and its answers to the cluster requests (every connection shares them).")
