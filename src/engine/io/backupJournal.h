#pragma once
// The backup journal that guards a save in place: the backup's name and lock,
// its making, rollback and removal; for the io files alone.

#include "engine/io/filesystem.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

struct stat;

namespace Engine {
namespace IO {

// The backup that a save in place keeps of the file's old content: hidden,
// beside the file, its name with "~" after it. A name too long for that is
// cut and given a hash of the whole name, so that names alike in their first
// bytes keep backups of their own.
std::string backupPathOf(const std::string& target);

// Takes the file's lock, which a save in place and a rollback hold for their
// whole length. It belongs to the open file, not to a name, so both names of a
// file share it, and the system lets it go when its holder dies. False when
// another save still holds it after the wait; a file system that keeps no
// such locks is written without.
bool lockFile(int fd);

// Writes the file's old content to its backup and puts it on the disk before
// anything is written in place; the backup's name appears only once it is
// whole. Ok with backup empty when the folder takes no new file (the old bytes
// in memory are then the only guard); StaleBackup when a file has taken the
// backup's name meanwhile (it is kept and nothing is written); WriteFailed
// when there is no room for it.
WriteStatus makeBackup(int fd, const std::string& target, std::string& backup, struct stat& made);

// Whether the open file is the backup that this save made, and not one that
// another took its name with since.
bool isMadeBackup(int fd, const struct stat& made);
// Removes the backup that this save made once the file holds whole content
// again; false when it is still there, or its removal may not be on the disk.
bool dropBackup(const std::string& target, const std::string& backup, const struct stat& made);
// Gives the file the content that the open backup keeps before its mark, and
// flushes it. Where the backup is a clone this takes no room, so it works on
// a full copy-on-write disk, where overwritten blocks need new room and the
// old bytes in memory cannot go back.
bool restoreFrom(int fd, int from, off_t length);
// Gives the file back the old content from the backup that this save made.
bool restoreFromBackup(int fd, const std::string& backup, const struct stat& made, off_t length);

// What a save or a load found at the backup's name, once it held the lock:
// nothing (or a backup rolled back and gone), a file that is no backup of
// this file's, one of a file since replaced, a backup rolled back that could
// not be removed, and one that could not be rolled back.
enum class Journal { Clear, Foreign, OutOfDate, Stays, Kept };

// With the file's lock held no save of it runs, so this file's backup beside
// it is one that a killed or failed save left, and the file may be part new:
// it takes the backup's whole content back, and then the backup goes. Kept
// when that cannot be written (a full or read-only disk): the backup stays the
// only whole copy of the old content. Stays when the backup cannot be removed
// (another user's, in a folder with the sticky bit): the file is whole, and a
// save by rename leaves the backup out of date.
Journal rollBack(int fd, const std::string& target, const std::string& backup);

// Before a save by replacement: this file's backup that an earlier save in
// place left (when the file had a second name) is rolled back first and goes,
// so that it cannot outlive this save; one that stays is out of date once the
// file is replaced. Anything else at its name is left as it is. StaleBackup,
// naming it, where the backup cannot be rolled back (a full or read-only disk).
WriteStatus settleBeforeReplace(const std::string& target, std::string* backupLeft);
// The descriptor that a load reads when a file lies at the backup's name: the
// file's own, rolled back where it is this file's backup; the backup's, with
// the whole old content (its first length bytes), where the rollback cannot
// be written or a save of the file still runs after the wait. Anything else
// there (no backup of this program's, or one of a file since replaced) is
// never read or touched: the file is read as it is.
int settleBeforeRead(int fd, const std::string& target, const std::string& backup, int64_t& length);

} // namespace IO
} // namespace Engine
