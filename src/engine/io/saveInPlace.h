#pragma once
// The save in place, for the save by rename to fall back on; for the io files
// alone, not the rest of the engine, which calls filesystem.h.

#include "engine/io/filesystem.h"

#include <initializer_list>
#include <string>

namespace Engine {
namespace IO {

// Where the file may be written but not replaced (the folder takes no new file,
// or the file is a mount point of its own), or a replacement would lose what it
// has (a second name, attributes that do not carry over), it is written in
// place, guarded by a backup of its old content where the folder takes one.
WriteStatus replaceInPlace(const std::string& path, std::initializer_list<Bytes> content, std::string* backupLeft);

} // namespace IO
} // namespace Engine
