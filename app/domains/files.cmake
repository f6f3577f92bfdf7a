# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(files COMMANDS 11 ROUTES 3
  NOTE "projects, reports, project and node files, git")
