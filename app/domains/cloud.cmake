# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(cloud COMMANDS 18
  NOTE "cloud sign-in, the cloud API proxy and usage reports")
