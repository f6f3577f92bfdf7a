# The messages whose records live in marnox/protocol/azure_devops.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(azure_devops
  CLIENT
    215 ListAzureDevopsAccounts list_azure_devops_accounts
    216 DeleteAzureDevopsAccount delete_azure_devops_account
    217 SetAzureDevopsToken set_azure_devops_token
    218 UseAzureDevopsAzCli use_azure_devops_az_cli
    219 GetAzureDevopsSnapshot get_azure_devops_snapshot
    220 RefreshAzureDevops refresh_azure_devops
    221 GetAzureDevopsPull get_azure_devops_pull
    222 GetAzureDevopsBuild get_azure_devops_build
    223 GetAzureDevopsBuildLog get_azure_devops_build_log
    224 GetAzureDevopsWorkItem get_azure_devops_work_item
    225 SaveAzureDevopsAccount save_azure_devops_account
    226 AzureDevopsPullAction azure_devops_pull_action
    227 AzureDevopsBuildAction azure_devops_build_action
    228 AzureDevopsWorkItemAction azure_devops_work_item_action
  SERVER
    145 AzureDevopsBuildLog azure_devops_build_log
    146 AzureDevopsActionResult azure_devops_action_result
    147 AzureDevopsError azure_devops_error
    148 AzureDevopsAccounts azure_devops_accounts
    149 AzureDevopsTokenSaved azure_devops_token_saved
    150 AzureDevopsSnapshot azure_devops_snapshot
    151 AzureDevopsPullDetail azure_devops_pull_detail
    152 AzureDevopsBuildDetail azure_devops_build_detail
    153 AzureDevopsWorkItemDetail azure_devops_work_item_detail)
