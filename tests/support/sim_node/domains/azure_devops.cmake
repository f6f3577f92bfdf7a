# This domain's side of the simulated node: its class (src/sim_azure_devops.cpp, marnox/testsupport/
# sim_azure_devops.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(azure_devops CLASS SimAzureDevops ANSWERS 12
  NOTE "Azure DevOps accounts and their answers (every connection shares them).")
