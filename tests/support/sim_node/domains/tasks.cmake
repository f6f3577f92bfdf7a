# This domain's side of the simulated node: its class (src/sim_tasks.cpp, marnox/testsupport/
# sim_tasks.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(tasks CLASS SimTasks ANSWERS 3
  NOTE "Git, tasks, moves, reports and attachment chunks (every connection shares them).")
