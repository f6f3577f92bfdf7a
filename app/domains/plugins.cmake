# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(plugins COMMANDS 20 ROUTES 11
  NOTE "the plugin registry, status, logs, views and commands (answers handed over whole)")
