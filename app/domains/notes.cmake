# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(notes COMMANDS 21 ROUTES 12
  NOTE "the notes vault, its settings and sync")
