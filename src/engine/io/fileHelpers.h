#pragma once
// The calls that reading, both saves and the backup journal share; for the
// io files alone, not the rest of the engine, which calls filesystem.h.

#include "engine/io/filesystem.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

struct stat;

namespace Engine {
namespace IO {

// O_NONBLOCK keeps the open of a FIFO from waiting for its other end; the kind
// is then checked on the descriptor itself, so a file swapped in between is seen.
// The flag stays: regular files on disk ignore it, and the few that would make a
// read wait for ever (/proc/kmsg) fail the read instead. New files get 0666, less
// the umask, as the C library's open for writing gives them.
int openRegularDescriptor(const std::string& path, int flags);

// Reads what the next read gives, again when a signal cut it short; -1 also when
// the read would wait. Defined here, so that the readers' loop keeps it in line.
inline ssize_t readSome(int fd, char* buffer, size_t size) {
    for (;;) {
        ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool writeAll(int fd, const char* data, size_t size);
bool writePieces(int fd, std::initializer_list<Bytes> content);

// The folder part of a path, with its final slash; empty for a plain name.
std::string folderOf(const std::string& path);
// The file that the path names once every link is followed, as an open would
// follow them; a missing file (a link to nothing too) is where a new one goes.
// info is the file's status where it exists. False for a loop of links.
bool followLinks(const std::string& path, std::string& target, struct stat& info, bool& exists);
// Puts the folder's names on the disk, so that a backup made or removed there
// stays so after a power loss. A folder that cannot be opened for it (one
// this user may not read) is left to the system.
bool syncFolder(const std::string& target);
// Whether the folder lets no name be removed (append-only, chattr +a): a
// temporary file or a backup made there would stay for good, so a save takes
// it for a folder that takes no new file.
bool folderKeepsEveryName(const std::string& target);

// A new file of the mode (less the umask) beside the target, under a hidden
// name of its own, open for reading too (a backup is read back for its
// mark); -1 when the folder takes none, with errno telling why.
int createBeside(const std::string& target, std::string& temporary, mode_t mode);
// A save killed while its temporary file had a name left that file beside
// the target; the next save of the file removes those whose process is gone.
void removeDeadTemporaries(const std::string& target);
// Where a file system cannot rename without replacing, a backup gets its name
// as a second one of its temporary file; a save killed before it removed the
// temporary name left the backup with two names, which no backup has. That
// name goes where its process is gone (the backup's status given, of the
// backup's two names alone), so that the backup is judged as any other. True
// when it went.
bool removeBackupsTemporaryName(const std::string& target, const struct stat& backup);

// For a call whose failure leaves nothing more to do than go on.
void mayFail(int);

// The old file's owner and group go to its replacement. False when they are
// not this user's to give: the file is then written in place, so that it stays
// theirs.
bool keepOwner(int fd, const struct stat& old);
// The names of a file's extended attributes, each ended by a zero byte; empty
// where the file system keeps none. False when they cannot be listed.
bool attributeNames(const std::string& path, int fd, std::vector<char>& names);
bool hasName(const std::vector<char>& names, const char* name);

} // namespace IO
} // namespace Engine
