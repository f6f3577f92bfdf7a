# This domain's side of the simulated node: its class (src/sim_company.cpp, marnox/testsupport/
# sim_company.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(company CLASS SimCompany ANSWERS 11
  NOTE "Company workspaces: the configurations it hosts and its answers to the company requests (every connection shares them).")
