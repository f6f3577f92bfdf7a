# The messages whose records live in marnox/protocol/assistant.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(assistant
  CLIENT
    16 ListMcpServers list_mcp_servers
    24 ProposeAssistantAction propose_assistant_action
    25 ResolveAssistantAction resolve_assistant_action
    149 GetOpenRouterSettings get_open_router_settings
    150 SetOpenRouterSettings set_open_router_settings
  SERVER
    7 AssistantActionProposed assistant_action_proposed
    9 McpServerList mcp_server_list
    118 OpenRouterSettings open_router_settings
    119 OpenRouterSettingsError open_router_settings_error)
