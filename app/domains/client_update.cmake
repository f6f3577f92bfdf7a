# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(client_update COMMANDS 19
  NOTE "checking, staging and installing updates of this client")
