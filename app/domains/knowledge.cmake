# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(knowledge COMMANDS 22 ROUTES 13
  NOTE "knowledge entries, the AI set-up, backups and snapshots")
