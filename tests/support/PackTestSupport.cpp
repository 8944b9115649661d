/*
 * Lays out a resource pack in memory: add and addCompressed gather entries, and bytes writes a
 * header, the entry list, then each entry's stored bytes in list order, with listEnd's length as
 * the data area's start.
 */
#include "support/PackTestSupport.h"

#include <zlib.h>

#include <stdexcept>

namespace TestSupport {

std::string zlibCompress(const std::string& data) {
    // compressBound sizes the worst case; compress then shrinks length to the bytes it actually
    // used, and resize trims to that.
    uLongf length = compressBound(data.size());
    std::string out(length, '\0');
    if (compress(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(data.data()),
                 data.size()) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(length);
    return out;
}

PackWriter& PackWriter::add(const std::string& name, const std::string& content) {
    Entry e;
    e.name = name;
    e.stored = content;
    entries.push_back(e);
    return *this;
}

PackWriter& PackWriter::addCompressed(const std::string& name, const std::string& content) {
    Entry e;
    e.name = name;
    e.stored = zlibCompress(content);
    e.flags = 1;
    e.unpackedSize = static_cast<uint32_t>(content.size());
    entries.push_back(e);
    return *this;
}

size_t PackWriter::listEnd() const {
    // The header is 4 bytes of magic, 1 of version, 4 of base and 4 of count; each entry adds 13,
    // 4 more when compressed, plus its name, so one plain entry named "a" ends the list at 27.
    size_t length = 13;
    for (const Entry& e : entries)
        length += 13 + ((e.flags & 1) ? 4 : 0) + e.name.size();
    return length;
}

std::string PackWriter::bytes() const {
    uint32_t base = static_cast<uint32_t>(listEnd());
    std::string out = magic + std::string(1, static_cast<char>(version)) + le32(base) +
                      le32(static_cast<uint32_t>(entries.size()));
    std::string data;
    for (const Entry& e : entries) {
        // Offsets count from the start of the data area, not of the file, since data holds only
        // the stored bytes written so far.
        out += le32(e.offset.value_or(static_cast<uint32_t>(data.size())));
        out += le32(e.storedSize.value_or(static_cast<uint32_t>(e.stored.size())));
        out += static_cast<char>(e.flags);
        if (e.flags & 1)
            out += le32(e.unpackedSize);
        out += le32(e.nameLength.value_or(static_cast<uint32_t>(e.name.size())));
        out += e.name;
        data += e.stored;
    }
    return out + data;
}

} // namespace TestSupport
