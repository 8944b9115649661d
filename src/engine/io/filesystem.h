#pragma once
// Directory listing and file times of the file system, and the one place
// where data files are opened, read whole and written.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

struct SDL_RWops;

namespace Engine {
namespace IO {

// Appends every entry name of the directory, "." and ".." included, in the order the
// system reads them; gives how many were appended, 0 when the directory cannot be opened.
int32_t listdir(const std::string& directory, std::vector<std::string>& names);
// Seconds since the epoch; 0 when the file cannot be examined.
int64_t filemtime(const std::string& path);
int64_t filectime(const std::string& path);

// Only regular files are data files: a directory opens on Linux and reports a huge
// size, a FIFO blocks the open until a writer comes, a device never ends.
bool isRegularFile(const std::string& path);
// Opens a regular file for binary reading; null for anything else. The open never
// blocks and nothing is read before the kind of file is known. The descriptor
// stays non-blocking, so a read of a regular file that would wait for ever
// (/proc/kmsg) fails instead. The caller closes it.
std::FILE* openRegularFile(const std::string& path);
// Opens a regular file that a save may write in place (see replaceRegularFile)
// for binary reading, as readRegularFile reads it: a backup that a killed
// save left beside it is settled first, and where the backup's content, the
// whole old content, is read in the file's place, the stream is the backup's.
// size is the length of the content to read, a backup's mark left out; -1
// when it cannot be told. Null for anything but a regular file. The caller
// closes it.
std::FILE* openSavedFile(const std::string& path, int64_t& size);
// Size in bytes of an open file as the system reports it; -1 when it cannot be told.
int64_t fileSize(std::FILE* file);
// An SDL stream over a regular file of at most maxBytes, which it closes; null
// for anything else, with the reason as SDL's error.
SDL_RWops* openRegularFileStream(const std::string& path, uint64_t maxBytes);

// A run of bytes to be written; a file's content may be given in several.
struct Bytes {
    const void* data;
    size_t size;
};
enum class WriteStatus { Ok, Unopenable, WriteFailed, StaleBackup };
// Makes the bytes the whole content of a regular file, or of the regular file
// a link names (the link stays; a link to no file yet makes that file). The
// content is written beside the file and renamed over it once whole and on the
// disk, so a failed save (a full disk) leaves the old file as it was; the new
// file takes the old one's owner, mode and extended attributes (its access
// list too) but for its capabilities (security.capability), which the kernel
// takes away at every write; a new one is created 0666 less the umask.
// A file that cannot be replaced so (the folder takes no new file or lets
// none be removed, the file is mounted onto the folder, has a second name, or
// keeps an owner or attribute this user cannot give) is written in place,
// under the file's lock (flock, which both names of a file share; a second
// save waits for it up to two seconds): its old content is first copied to a
// backup beside it (the hidden ".NAME~", flushed; a clone where the file
// system shares blocks), followed by a mark that names this file and checks
// the content (see backupMark.h), then the new content is written over the old bytes
// and the file cut to its length, and the save ends once the backup is
// removed and the folder flushed. A failure before that puts the old content
// back (from memory, else from the backup); where that fails, or the process
// is killed, the backup keeps the old content whole, and the next load or
// save of the file rolls the file back from it. With no room for the backup
// nothing is written. Only a folder that takes no new file at all (or a file
// this user may not read) leaves the old bytes in memory as the only guard.
// Unopenable: the path is no regular file or no file can be made there;
// WriteFailed: a write, a flush, the rename or the backup's removal failed,
// there was no room for the backup, or another save held the file past the
// wait; backupLeft (when given) then names the backup where the old content
// is kept when the file may be part new or the backup could not be removed.
// StaleBackup: a file is at the backup's name that an earlier save left and
// that cannot be rolled back (a full or read-only disk), or, for a save in
// place, one that is no backup of this file's; it is kept, nothing is
// written, and backupLeft names it. A save by rename leaves a file there
// that is no backup, and a backup of a file since replaced is out of date:
// a save in place takes its name.
WriteStatus replaceRegularFile(const std::string& path, std::initializer_list<Bytes> content,
                               std::string* backupLeft = nullptr);
// Appends the bytes to a regular file, creating it (0666 less the umask) when
// missing; a write that fails part-way is cut off again, so the file keeps its
// old length.
WriteStatus appendRegularFile(const std::string& path, const char* data, size_t size);
// replaceRegularFile or appendRegularFile; true when the write succeeded.
bool writeRegularFile(const std::string& path, const char* data, size_t size, bool append);

enum class ReadStatus { Ok, Unopenable, TooLarge, NoMemory, ReadFailed };
// Reads a whole regular file into text when it holds at most maxBytes. A file
// with a backup beside it that a save in place of it left (see
// replaceRegularFile) is first rolled back from it, which is logged; anything
// else at the backup's name is left untouched; where that cannot be written,
// or a save of the file still runs after the wait, the backup's content, the
// whole old content, is read in the file's place. Anything
// else leaves text empty: a FIFO, device or folder is Unopenable, a larger file
// (a sparse one too) TooLarge before anything is allocated, and an allocation
// failure NoMemory. Files whose reported size is wrong (/proc) are read to their
// end; a read that would wait (a file that never ends) is ReadFailed.
ReadStatus readRegularFile(const std::string& path, std::string& text, uint64_t maxBytes);
// As readRegularFile, but a longer file gives its last maxBytes, with cut set
// (cut is false when the whole file was read). A file that grows by more than
// maxBytes while it is read is TooLarge.
ReadStatus readRegularFileTail(const std::string& path, std::string& text, uint64_t maxBytes, bool& cut);
// The readers' loop: appends what the descriptor holds from its position to
// its end. More than maxBytes is TooLarge; an error or a read that would wait
// (EAGAIN on a non-blocking descriptor) is ReadFailed. text is emptied on failure.
ReadStatus readDescriptor(int fd, std::string& text, uint64_t maxBytes);

} // namespace IO
} // namespace Engine
