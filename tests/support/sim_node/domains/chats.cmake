# This domain's side of the simulated node: its class (src/sim_chats.cpp, marnox/testsupport/
# sim_chats.hpp), its place among the domains asked in turn to answer a request, and what it does.
marnox_sim_domain(chats CLASS SimChats ANSWERS 10
  NOTE "Chats, their transcripts, attachments and design screens, and how it answers the chat requests (every connection shares them).")
