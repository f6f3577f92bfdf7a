// The chats records, compiled once: their codecs and the catalogue rows that reach them.
#include "marnox/protocol/chats.hpp"

#include "messages/alternative_ops.hpp"

namespace marnox::protocol {

// The records' equality, compiled here once instead of in every unit that compares them.
bool ChatSettings::operator==(const ChatSettings&) const = default;
bool ChatAttachment::operator==(const ChatAttachment&) const = default;
bool ChatAttachmentInput::operator==(const ChatAttachmentInput&) const = default;
bool ChatAttachmentStatus::operator==(const ChatAttachmentStatus&) const = default;
bool ChatContextFileEntry::operator==(const ChatContextFileEntry&) const = default;
bool ChatContextEntry::operator==(const ChatContextEntry&) const = default;
bool ChatTranscriptEntry::operator==(const ChatTranscriptEntry&) const = default;
bool ChatDesignScreen::operator==(const ChatDesignScreen&) const = default;
bool ChatInfo::operator==(const ChatInfo&) const = default;
bool client::RenameChat::operator==(const RenameChat&) const = default;
bool client::SetChatReportTags::operator==(const SetChatReportTags&) const = default;
bool client::RenameChatWorkspace::operator==(const RenameChatWorkspace&) const = default;
bool client::ApproveChatPermissions::operator==(const ApproveChatPermissions&) const = default;
bool client::RemoveChatAttachments::operator==(const RemoveChatAttachments&) const = default;
bool client::GetChatAttachmentStatuses::operator==(const GetChatAttachmentStatuses&) const = default;
bool client::ReadChatContextFile::operator==(const ReadChatContextFile&) const = default;
bool client::ListChatContext::operator==(const ListChatContext&) const = default;
bool client::CreateChat::operator==(const CreateChat&) const = default;
bool client::UpdateChatSettings::operator==(const UpdateChatSettings&) const = default;
bool client::SendChatMessage::operator==(const SendChatMessage&) const = default;
bool client::AddChatAttachments::operator==(const AddChatAttachments&) const = default;
bool server::ChatDeleted::operator==(const ChatDeleted&) const = default;
bool server::ChatContextFile::operator==(const ChatContextFile&) const = default;
bool server::ChatList::operator==(const ChatList&) const = default;
bool server::ChatCreated::operator==(const ChatCreated&) const = default;
bool server::ChatUpdated::operator==(const ChatUpdated&) const = default;
bool server::ChatAttachmentStatuses::operator==(const ChatAttachmentStatuses&) const = default;
bool server::ChatDesignScreens::operator==(const ChatDesignScreens&) const = default;
bool server::ChatContextListing::operator==(const ChatContextListing&) const = default;
bool server::ChatHistory::operator==(const ChatHistory&) const = default;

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
