#pragma once
// One resource pack file ("CRES"): its entry list and entry tree, whole loads of
// plain or zlib-compressed entries and byte streams over plain entries.
// Owns its file stream and its items; buffers and streams it hands out belong to the caller.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct SDL_RWops;

namespace Engine {
namespace IO {

class ResourceFile {
public:
    static constexpr char FILESTAMP[5] = "CRES";
    static constexpr uint8_t VERSION = 2;
    // The most that deflate can pack into one byte of compressed data.
    static constexpr uint64_t MAX_DEFLATE_RATIO = 1032;
    // The entry list may take at most this much memory, counted as the heap holds it:
    // a million entries of 37-character names count 490 MB in shared folders and
    // 810 MB in folders of their own (they take 300 and 700 MB), while a hostile count in a sparse file of zeros would
    // list billions of empty entries and each byte of a name may make a tree node.
    // A list that runs past the bound is broken there, as one that the file's end
    // cuts short.
    static constexpr uint64_t MAX_LIST_MEMORY = 1ull << 30;
    // An entry, or the whole pack, is loaded at most this large, as a file read by
    // name: far above any picture, shader or sprite file, it keeps a huge (or sparse)
    // pack from taking gigabytes. Streams read on demand and have no bound.
    static constexpr uint32_t MAX_LOAD_SIZE = 64u << 20;

    // One entry of the pack's list.
    struct Item {
        std::string path;          // the full name as stored
        std::string name;          // the part after the last "/"
        uint32_t offset = 0;       // absolute position of the data in the pack
        uint32_t storedSize = 0;   // bytes of data in the pack
        uint32_t unpackedSize = 0; // after a load of a compressed entry: the length produced
        uint8_t flags = 0;         // bit 0: zlib-compressed
    };

    // A node of the entry tree; a FILE node points at an item of the pack.
    // A name may nest hundreds of thousands of levels deep, so a node frees its subtree
    // without recursing once per level.
    struct TreeItem {
        enum Type { DIRECTORY = 0, FILE = 1 };
        Type type = DIRECTORY;
        std::string name;
        // Only ever appended to: the look-up index below trusts the places it has seen.
        std::vector<TreeItem> children;
        Item* item = nullptr;

        TreeItem();
        // A copy leaves the index behind; it is rebuilt on the copy's first look-up.
        TreeItem(const TreeItem& other);
        TreeItem(TreeItem&& other) noexcept;
        TreeItem& operator=(const TreeItem& other);
        TreeItem& operator=(TreeItem&& other) noexcept;
        ~TreeItem();

    private:
        friend class ResourceFile;
        struct ChildIndex;

        // The first child of that type and name, null when there is none. A pack may
        // hold tens of thousands of entries in one folder, so a folder with many
        // children finds them through an index by name instead of a walk.
        TreeItem* findChild(const std::string& childName, Type childType);

        // Made once a folder has more children than a short walk covers.
        std::unique_ptr<ChildIndex> index;
    };

    ResourceFile();
    ~ResourceFile();
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    // Reads the header and the entry list; false (with a FAIL line unless the file is no pack)
    // on failure. After a broken entry list the entries read before it stay listed.
    bool open(const std::string& path);
    void clear();

    // Looks a path up through the entry tree; empty path components are ignored.
    Item* findItem(const std::string& path);
    bool find(const std::string& path);
    // The entry's unpacked size, 0 when it is not found.
    uint32_t getSize(const std::string& path);

    // The entry's data followed by one zero byte, as a new array the caller deletes
    // with delete[]; null (with a FAIL line) when the entry is broken, larger than
    // MAX_LOAD_SIZE or cannot be read whole.
    char* load(Item* item);
    char* load(const std::string& path);
    char* load(const std::string& packPath, const std::string& entryPath);
    // Opens the pack and gives all its bytes, with no terminator, as a new array;
    // null for a pack larger than MAX_LOAD_SIZE.
    char* data(const std::string& packPath);
    uint32_t getLastSize() const;
    // The item's name; an empty string for an index beyond the list.
    const std::string& getFileName(uint32_t index) const;

    // A read-only byte stream over a plain entry, independent of this object; the caller
    // closes it with SDL_RWclose. Null when the entry is missing, compressed or broken.
    SDL_RWops* getRW(const std::string& path);

    void treeAddItem(const std::string& path, Item* item);
    TreeItem* treeFind(const std::string& name, TreeItem* directory, TreeItem::Type type);
    TreeItem* treeFindFile(const std::string& name, TreeItem* directory);
    TreeItem* treeFindDirectory(const std::string& name, TreeItem* directory);

private:
    bool openFile(const std::string& path);
    bool readHeader(const std::string& path, uint32_t& base, uint32_t& count);
    bool readEntries(uint32_t base, uint32_t count);
    bool readEntry(uint32_t base, uint64_t& position);
    bool listFits(uint64_t bytes) const;
    bool fitsInFile(const Item& item) const;
    void refuseTooLarge(const Item& item, uint32_t bytes) const;
    char* readStored(const Item& item);
    char* decompress(Item& item, char* stored);

    std::FILE* stream = nullptr;
    std::string fileName;
    uint32_t lastSize = 0;
    uint32_t size = 0;
    std::vector<Item*> items;
    TreeItem root;
    // The memory the entry list takes so far, by the count of listCost.
    uint64_t listMemory = 0;
};

} // namespace IO
} // namespace Engine
