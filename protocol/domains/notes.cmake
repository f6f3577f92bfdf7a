# The messages whose records live in marnox/protocol/notes.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(notes
  CLIENT
    136 ListNotes list_notes
    137 ReadNote read_note
    138 ReadNoteBinary read_note_binary
    139 WriteNote write_note
    140 CreateNote create_note
    141 UploadNote upload_note
    142 DeleteNote delete_note
    143 RenameNote rename_note
    144 CopyNote copy_note
    145 CreateFolder create_folder
    146 SearchNotes search_notes
    147 GetNotesSettings get_notes_settings
    148 SetNotesSettings set_notes_settings
    151 SyncNotes sync_notes
    152 TestNotesS3 test_notes_s3
    179 ListKnowledge list_knowledge
    180 ProposeLesson propose_lesson
    181 GetLessons get_lessons
    182 GetAiSetup get_ai_setup
    183 FixAiSetup fix_ai_setup
    184 RunBackup run_backup
    185 ExportKnowledgeSnapshot export_knowledge_snapshot
    186 ListBackupVersions list_backup_versions
    187 RestoreBackupVersion restore_backup_version
    267 SaveKnowledge save_knowledge
    268 SaveBackupSettings save_backup_settings
    269 RestoreKnowledgeSnapshot restore_knowledge_snapshot
  SERVER
    110 NoteContent note_content
    111 NoteBinary note_binary
    112 NoteSaved note_saved
    113 NoteWriteConflict note_write_conflict
    114 NoteActionResult note_action_result
    115 NoteError note_error
    116 NotesChanged notes_changed
    117 NotesSettingsError notes_settings_error
    120 NotesSyncResult notes_sync_result
    121 NotesS3TestResult notes_s3_test_result
    130 KnowledgeError knowledge_error
    131 KnowledgeRestored knowledge_restored
    219 NoteList note_list
    220 NoteSearchResults note_search_results
    221 NotesSettings notes_settings
    222 KnowledgeEntries knowledge_entries
    223 KnowledgeSaved knowledge_saved
    224 AiSetup ai_setup
    225 KnowledgeSnapshotData knowledge_snapshot_data
    226 BackupVersions backup_versions)
