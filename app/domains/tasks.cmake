# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(tasks COMMANDS 13 ROUTES 9
  NOTE "tasks, their runs and moves, reports, the notification feed")
