# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(agents COMMANDS 8 ROUTES 7
  NOTE "agent documents, assets, variables, users, providers and pruning")
