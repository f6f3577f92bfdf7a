# The places of this domain's commands (app/src/commands/) and routes (app/src/ws/routes/)
# where every domain's tables are joined, and what the domain covers.
marnox_app_domain(azure_devops COMMANDS 27
  NOTE "Azure DevOps accounts kept by nodes (every answer takes the standard rule)")
