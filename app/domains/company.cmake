# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(company COMMANDS 26 ROUTES 16
  NOTE "company workspaces hosted by nodes")
