# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(node_updates COMMANDS 23
  NOTE "node updates and administration, the client's identity and its installers")
