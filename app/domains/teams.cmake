# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(teams COMMANDS 9 ROUTES 6
  NOTE "teams and chats, and the agent teams' commands")
