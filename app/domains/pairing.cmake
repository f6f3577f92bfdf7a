# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(pairing COMMANDS 7
  NOTE "pair_node, network_changed")
