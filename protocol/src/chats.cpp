// The chats records: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/chats.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

MARNOX_CHATS_CODECS(MARNOX_CODEC_INSTANTIATE)

MARNOX_CLIENT_MESSAGE(client::ListChats)
MARNOX_CLIENT_MESSAGE(client::OpenChat)
MARNOX_CLIENT_MESSAGE(client::RenameChat)
MARNOX_CLIENT_MESSAGE(client::SetChatReportTags)
MARNOX_CLIENT_MESSAGE(client::RenameChatWorkspace)
MARNOX_CLIENT_MESSAGE(client::DeleteChat)
MARNOX_CLIENT_MESSAGE(client::ApproveChatPermissions)
MARNOX_CLIENT_MESSAGE(client::StopChat)
MARNOX_CLIENT_MESSAGE(client::RetryChatTurn)
MARNOX_CLIENT_MESSAGE(client::RemoveChatAttachments)
MARNOX_CLIENT_MESSAGE(client::GetChatAttachmentStatuses)
MARNOX_CLIENT_MESSAGE(client::GetChatDesignScreens)
MARNOX_CLIENT_MESSAGE(client::ReadChatContextFile)
MARNOX_CLIENT_MESSAGE(client::ListChatContext)
MARNOX_CLIENT_MESSAGE(client::CreateChat)
MARNOX_CLIENT_MESSAGE(client::UpdateChatSettings)
MARNOX_CLIENT_MESSAGE(client::SendChatMessage)
MARNOX_CLIENT_MESSAGE(client::AddChatAttachments)

MARNOX_SERVER_MESSAGE(server::ChatDeleted)
MARNOX_SERVER_MESSAGE(server::ChatContextFile)
MARNOX_SERVER_MESSAGE(server::ChatList)
MARNOX_SERVER_MESSAGE(server::ChatCreated)
MARNOX_SERVER_MESSAGE(server::ChatUpdated)
MARNOX_SERVER_MESSAGE(server::ChatAttachmentStatuses)
MARNOX_SERVER_MESSAGE(server::ChatDesignScreens)
MARNOX_SERVER_MESSAGE(server::ChatContextListing)
MARNOX_SERVER_MESSAGE(server::ChatHistory)

}  // namespace marnox::protocol
