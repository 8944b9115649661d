#pragma once
// Builds small resource pack files for the tests: plain and zlib-compressed
// entries, with every stored field open to deliberate breakage.

#include "support/TestSupport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

std::string zlibCompress(const std::string& data);

class PackWriter {
public:
    struct Entry {
        std::string name;
        std::string stored; // the bytes written into the data area
        uint8_t flags = 0;
        uint32_t unpackedSize = 0; // written only when flags bit 0 is set
        // Written instead of the true values when set.
        std::optional<uint32_t> offset;
        std::optional<uint32_t> storedSize;
        std::optional<uint32_t> nameLength;
    };

    PackWriter& add(const std::string& name, const std::string& content);
    PackWriter& addCompressed(const std::string& name, const std::string& content);
    Entry& entry(size_t index) { return entries[index]; }

    // Header, entry list, then the entries' data in list order.
    std::string bytes() const;
    // The length of header plus entry list: where the data area starts.
    size_t listEnd() const;

    std::string magic = "CRES";
    uint8_t version = 2;

private:
    std::vector<Entry> entries;
};

} // namespace TestSupport
