# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(chats COMMANDS 25 ROUTES 15
  NOTE "chats: their records, turns, attachments and design screens")
