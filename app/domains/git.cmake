# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(git COMMANDS 12 ROUTES 8
  NOTE "git and worktrees of a project")
