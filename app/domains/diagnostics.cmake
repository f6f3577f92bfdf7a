# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(diagnostics ROUTES 5
  NOTE "the node's requests for this client's diagnostics")
