# This domain's side of the simulated node: its class (src/sim_notes.cpp, marnox/testsupport/
# sim_notes.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(notes CLASS SimNotes ANSWERS 7
  NOTE "The notes vault and the knowledge store: what the node holds and how it answers.")
