# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(ssh COMMANDS 16 ROUTES 10
  NOTE "SSH connections and credentials kept by nodes")
