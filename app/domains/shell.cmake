# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(shell COMMANDS 0
  NOTE "the connection snapshot, the app log, front-end diagnostics answers")
