# The messages whose records live in marnox/protocol/chats.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(chats
  CLIENT
    11 ListChats list_chats
    12 OpenChat open_chat
    13 RenameChat rename_chat
    14 SetChatReportTags set_chat_report_tags
    15 RenameChatWorkspace rename_chat_workspace
    17 DeleteChat delete_chat
    18 ApproveChatPermissions approve_chat_permissions
    19 StopChat stop_chat
    20 RetryChatTurn retry_chat_turn
    21 RemoveChatAttachments remove_chat_attachments
    22 GetChatAttachmentStatuses get_chat_attachment_statuses
    23 GetChatDesignScreens get_chat_design_screens
    26 ReadChatContextFile read_chat_context_file
    27 ListChatContext list_chat_context
    28 CreateChat create_chat
    29 UpdateChatSettings update_chat_settings
    30 SendChatMessage send_chat_message
    31 AddChatAttachments add_chat_attachments
  SERVER
    6 ChatDeleted chat_deleted
    8 ChatContextFile chat_context_file
    10 ChatList chat_list
    11 ChatCreated chat_created
    12 ChatUpdated chat_updated
    13 ChatAttachmentStatuses chat_attachment_statuses
    14 ChatDesignScreens chat_design_screens
    15 ChatContextListing chat_context_listing
    16 ChatHistory chat_history)
