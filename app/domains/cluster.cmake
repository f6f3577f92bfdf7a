# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(cluster COMMANDS 15 ROUTES 2
  NOTE "node errors and notices, node administration, pairing secret, discovery")
