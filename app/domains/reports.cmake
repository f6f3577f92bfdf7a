# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(reports COMMANDS 14
  NOTE "report attachments, read by chunk or saved to a file")
