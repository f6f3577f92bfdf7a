# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(github COMMANDS 28
  NOTE "GitHub accounts, snapshots, details and actions (answers take the standard rule)")
