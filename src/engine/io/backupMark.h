#pragma once
// The mark that a save in place puts after the old content in its backup, by
// which a later load or save knows the file at the backup's name for this
// program's backup of this very file: editors, cp -b, sed -i~ and the like
// leave files of the same name that are none.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace Engine {
namespace IO {

// The mark's size: it follows the old content, so a backup is that many bytes
// longer than the content it keeps.
constexpr size_t BACKUP_MARK_BYTES = 64;

// Writes the mark of the file's old content (its first length bytes, which the
// backup holds from its start) after them; the backup then ends with the mark.
// The mark names the file by what its file system keeps on the disk (its
// inode, and the inode's generation and birth time where it keeps them), so
// it names the same file after the disk is mounted again under another
// device number, and a file since replaced (a save by rename, an editor's)
// is no longer the one it names. Marks of the first version, which held the
// device number too, are read without it.
bool writeBackupMark(int backup, int file, uint64_t length);

// What a file at a backup's name is to the file beside it.
enum class BackupKind {
    // No mark of this program, or content that does not match its mark.
    Foreign,
    // This program's whole backup, of a file that has since been replaced.
    OutOfDate,
    // This program's whole backup of the file as it is now.
    Current,
};

// Reads the mark at the backup's end and checks the content before it against
// the mark's length and checksum; length is set to the content's length where
// the mark holds.
BackupKind readBackupMark(int backup, int file, uint64_t& length);

} // namespace IO
} // namespace Engine
