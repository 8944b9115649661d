#include "engine/io/ResourceFile.h"

#include "engine/debug/Log.h"
#include "engine/io/filesystem.h"
#include "engine/utils/StringParser.h"

#include <SDL2/SDL.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace Engine {
namespace IO {

namespace {

constexpr uint8_t FLAG_COMPRESSED = 0x01;
// Magic, version, data base and entry count.
constexpr uint64_t HEADER_SIZE = 13;

bool readBytes(std::FILE* file, void* target, size_t count) {
    return std::fread(target, 1, count, file) == count;
}

bool readU32(std::FILE* file, uint32_t& value) {
    uint8_t bytes[4];
    if (!readBytes(file, bytes, sizeof(bytes)))
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool readU8(std::FILE* file, uint8_t& value) {
    return readBytes(file, &value, 1);
}

// The file's length; a pack is addressed with 32-bit positions, so longer files are cut
// to what those reach (entries beyond it are then refused, never read short).
uint32_t fileLength(std::FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(info.st_size), UINT32_MAX));
}

// The list's memory is counted as the heap holds it: every block carries a
// header, and a string keeps up to 15 characters in itself.
constexpr uint64_t BLOCK_OVERHEAD = 16;
// A folder index's entry: the map's node with its key and the two places.
constexpr uint64_t INDEX_ENTRY = 32 + sizeof(std::string) + 2 * sizeof(size_t) + BLOCK_OVERHEAD;

uint64_t stringHeap(uint64_t length) {
    return length < 16 ? 0 : length + 1 + BLOCK_OVERHEAD;
}

// An item, its place in the list (which may have grown to twice what it holds),
// its path and its name.
uint64_t itemCost(uint64_t pathLength, uint64_t nameLength) {
    return sizeof(ResourceFile::Item) + BLOCK_OVERHEAD + 2 * sizeof(ResourceFile::Item*) + stringHeap(pathLength) +
           stringHeap(nameLength);
}

// A tree node in its folder's children (half as much again, as a growing list
// holds on average), its name, and in a folder of many children its entry with a
// copy of the name in the folder's index.
uint64_t nodeCost(uint64_t nameLength, bool indexed) {
    const uint64_t node = sizeof(ResourceFile::TreeItem) * 3 / 2 + stringHeap(nameLength);
    return indexed ? node + INDEX_ENTRY + stringHeap(nameLength) : node;
}

// The most that the tree can add for a name of that many bytes, beside its
// nodes: each byte at most once in a node's name, once in an index key and once
// in the split that places it.
uint64_t nameCopiesCost(uint64_t length) {
    return 3 * (length + BLOCK_OVERHEAD);
}

// The name's non-empty components between "/": the tree nodes it may make.
uint64_t componentCount(const std::string& path) {
    uint64_t count = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/' && (i == 0 || path[i - 1] == '/'))
            ++count;
    }
    return count;
}

std::string lastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The state behind one entry stream; positions are absolute in the pack file.
struct ResRWopData {
    std::FILE* stream = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
};

static ResRWopData* rwData(SDL_RWops* rw) {
    return static_cast<ResRWopData*>(rw->hidden.unknown.data1);
}

// The current position relative to the entry's first byte.
static Sint64 rwPosition(const ResRWopData* data) {
    return static_cast<Sint64>(std::ftell(data->stream)) - data->offset;
}

Sint64 RESF_RW_size(SDL_RWops* rw) {
    return rwData(rw)->size;
}

// base + amount kept within [0, size] without forming the sum, which may overflow
// for any amount near the limits of 64 bits.
static Sint64 clampedTarget(Sint64 base, Sint64 amount, Sint64 size) {
    base = std::min<Sint64>(std::max<Sint64>(base, 0), size);
    if (amount >= 0)
        return amount >= size - base ? size : base + amount;
    return amount <= -base ? 0 : base + amount;
}

// Positions stay inside the entry: a seek before its start or past its end stops there.
Sint64 RESF_RW_seek(SDL_RWops* rw, Sint64 amount, int whence) {
    ResRWopData* data = rwData(rw);
    Sint64 base = 0;
    if (whence == RW_SEEK_CUR)
        base = rwPosition(data);
    else if (whence == RW_SEEK_END)
        base = data->size;
    else if (whence != RW_SEEK_SET)
        return SDL_SetError("Unknown value for 'whence'");
    Sint64 target = clampedTarget(base, amount, data->size);
    if (std::fseek(data->stream, static_cast<long>(data->offset + target), SEEK_SET) != 0)
        return -1;
    return rwPosition(data);
}

size_t RESF_RW_read(SDL_RWops* rw, void* buffer, size_t elementSize, size_t count) {
    ResRWopData* data = rwData(rw);
    if (elementSize == 0 || std::feof(data->stream))
        return 0;
    Sint64 position = rwPosition(data);
    if (position < 0 || position >= data->size)
        return 0;
    size_t left = static_cast<size_t>(data->size - position);
    size_t wanted = count > left / elementSize ? left : elementSize * count;
    return std::fread(buffer, 1, wanted, data->stream) / elementSize;
}

// The stream is read-only: a write stores nothing.
size_t RESF_RW_write(SDL_RWops*, const void*, size_t, size_t) {
    return 0;
}

int RESF_RW_close(SDL_RWops* rw) {
    ResRWopData* data = rwData(rw);
    std::fclose(data->stream);
    delete data;
    SDL_FreeRW(rw);
    return 0;
}

struct ResourceFile::TreeItem::ChildIndex {
    // By name: the places in children of the first directory and the first file.
    std::map<std::string, std::array<size_t, 2>> first;
    // How many children, from the front, are in `first`.
    size_t seen = 0;
};

namespace {

constexpr size_t NO_CHILD = SIZE_MAX;
// Folders up to this many children are walked; an index costs more than that.
constexpr size_t WALKED_CHILDREN = 16;

} // namespace

ResourceFile::TreeItem::TreeItem() {}

ResourceFile::TreeItem::TreeItem(const TreeItem& other)
    : type(other.type), name(other.name), children(other.children), item(other.item) {}

ResourceFile::TreeItem::TreeItem(TreeItem&& other) noexcept = default;

ResourceFile::TreeItem& ResourceFile::TreeItem::operator=(const TreeItem& other) {
    if (this == &other)
        return *this;
    type = other.type;
    name = other.name;
    children = other.children;
    item = other.item;
    index.reset();
    return *this;
}

ResourceFile::TreeItem& ResourceFile::TreeItem::operator=(TreeItem&& other) noexcept = default;

ResourceFile::TreeItem::~TreeItem() {
    // Every node taken off the list has its children moved onto it first, so the
    // destructor of a node never meets more than one level below it.
    std::vector<TreeItem> pending = std::move(children);
    while (!pending.empty()) {
        TreeItem node = std::move(pending.back());
        pending.pop_back();
        for (TreeItem& child : node.children)
            pending.push_back(std::move(child));
        node.children.clear();
    }
}

ResourceFile::TreeItem* ResourceFile::TreeItem::findChild(const std::string& childName, Type childType) {
    const size_t slot = childType == FILE ? 1 : 0;
    if (children.size() <= WALKED_CHILDREN) {
        for (TreeItem& child : children) {
            if (child.type == childType && child.name == childName)
                return &child;
        }
        return nullptr;
    }
    // Children are only appended, so the index catches up with the new ones only.
    if (!index || index->seen > children.size())
        index.reset(new ChildIndex());
    for (; index->seen < children.size(); ++index->seen) {
        const TreeItem& child = children[index->seen];
        auto places = index->first.try_emplace(child.name, std::array<size_t, 2>{NO_CHILD, NO_CHILD}).first;
        size_t& place = places->second[child.type == FILE ? 1 : 0];
        if (place == NO_CHILD)
            place = index->seen;
    }
    auto found = index->first.find(childName);
    if (found == index->first.end() || found->second[slot] == NO_CHILD)
        return nullptr;
    return &children[found->second[slot]];
}

ResourceFile::ResourceFile() {}

ResourceFile::~ResourceFile() {
    clear();
}

void ResourceFile::clear() {
    if (stream) {
        std::fclose(stream);
        stream = nullptr;
    }
    lastSize = 0;
    size = 0;
    for (Item* item : items)
        delete item;
    items.clear();
    root = TreeItem();
    listMemory = 0;
}

bool ResourceFile::openFile(const std::string& path) {
    stream = openRegularFile(path);
    if (!stream) {
        LOG_FAIL("ResourceFile.open: Nie udalo sie otworzyc pliku \"{}\"", path);
        return false;
    }
    fileName = path;
    size = fileLength(stream);
    return true;
}

bool ResourceFile::readHeader(const std::string& path, uint32_t& base, uint32_t& count) {
    if (size <= 4) {
        LOG_FAIL("ResourceFile.open: Problem z wczytaniem naglowka pliku \"{}\" - plik za maly", path);
        return false;
    }
    char magic[4];
    uint8_t version = 0;
    if (!readBytes(stream, magic, sizeof(magic)) || !readU8(stream, version)) {
        LOG_FAIL("ResourceFile.open: Problem z wczytaniem naglowka pliku \"{}\"", path);
        return false;
    }
    // Not a pack at all: no line, the caller may try other kinds of file.
    if (std::memcmp(magic, FILESTAMP, sizeof(magic)) != 0)
        return false;
    if (version != VERSION) {
        LOG_FAIL("ResourceFile.open: Nieobslugiwana wersja pliku zasobow w \"{}\"", path);
        return false;
    }
    if (!readU32(stream, base) || !readU32(stream, count)) {
        LOG_FAIL("ResourceFile.open: Problem z wczytaniem naglowka pliku \"{}\"", path);
        return false;
    }
    return true;
}

bool ResourceFile::readEntry(uint32_t base, uint64_t& position) {
    uint32_t offset = 0, storedSize = 0, unpackedSize = 0, nameLength = 0;
    uint8_t flags = 0;
    if (!readU32(stream, offset) || !readU32(stream, storedSize) || !readU8(stream, flags))
        return false;
    unpackedSize = storedSize;
    if ((flags & FLAG_COMPRESSED) && !readU32(stream, unpackedSize))
        return false;
    if (!readU32(stream, nameLength))
        return false;
    position += (flags & FLAG_COMPRESSED) ? 17 : 13;
    // A name longer than what is left of the file is broken; refuse it before allocating.
    if (position > size || nameLength > size - position)
        return false;
    position += nameLength;
    // The item and every copy of the name before the name is read, its nodes
    // once it is known how many it may make.
    const uint64_t textCost = itemCost(nameLength, nameLength) + nameCopiesCost(nameLength);
    if (!listFits(textCost))
        return false;
    std::string path(nameLength, '\0');
    if (nameLength > 0 && !readBytes(stream, &path[0], nameLength))
        return false;
    if (!listFits(textCost + componentCount(path) * nodeCost(0, true)))
        return false;

    std::unique_ptr<Item> owned(new Item());
    Item* item = owned.get();
    item->name = lastComponent(path);
    item->path = std::move(path);
    // A position beyond 32 bits lies past the end of any pack: keeping it at the largest
    // position, instead of letting the sum wrap into the file, makes every load of it refuse.
    item->offset = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(base) + offset, UINT32_MAX));
    item->storedSize = storedSize;
    item->unpackedSize = unpackedSize;
    item->flags = flags;
    items.push_back(item);
    owned.release();
    listMemory += itemCost(item->path.size(), item->name.size());
    treeAddItem(item->path, item);
    return true;
}

bool ResourceFile::listFits(uint64_t bytes) const {
    return listMemory <= MAX_LIST_MEMORY && bytes <= MAX_LIST_MEMORY - listMemory;
}

bool ResourceFile::readEntries(uint32_t base, uint32_t count) {
    // Counted here rather than asked of the stream, which costs a system call.
    uint64_t position = HEADER_SIZE;
    // A list that memory cannot hold is broken where memory ran out.
    try {
        for (uint32_t i = 0; i < count; ++i) {
            if (!readEntry(base, position))
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ResourceFile::open(const std::string& path) {
    clear();
    if (!openFile(path))
        return false;
    uint32_t base = 0, count = 0;
    if (!readHeader(path, base, count))
        return false;
    if (!readEntries(base, count)) {
        LOG_FAIL("ResourceFile.open: Problem z wczytaniem listy plikow z pliku \"{}\"", path);
        return false;
    }
    lastSize = 0;
    return true;
}

ResourceFile::Item* ResourceFile::findItem(const std::string& path) {
    Utils::StringParser parts(path, "/", Utils::StringParser::SKIP_EMPTY);
    if (parts.count() == 0)
        return nullptr;
    TreeItem* node = &root;
    for (uint32_t i = 0; i + 1 < parts.count(); ++i) {
        node = treeFindDirectory(parts[i], node);
        if (!node)
            return nullptr;
    }
    TreeItem* file = treeFindFile(parts[parts.count() - 1], node);
    return file ? file->item : nullptr;
}

bool ResourceFile::find(const std::string& path) {
    return findItem(path) != nullptr;
}

uint32_t ResourceFile::getSize(const std::string& path) {
    Item* item = findItem(path);
    return item ? item->unpackedSize : 0;
}

bool ResourceFile::fitsInFile(const Item& item) const {
    return static_cast<uint64_t>(item.offset) + item.storedSize <= size;
}

void ResourceFile::refuseTooLarge(const Item& item, uint32_t bytes) const {
    LOG_FAIL("ResourceFile.load: Plik \"{}\" jest za duzy ({} B, limit {} B)", item.name, bytes, MAX_LOAD_SIZE);
}

char* ResourceFile::readStored(const Item& item) {
    char* buffer = new (std::nothrow) char[static_cast<size_t>(item.storedSize) + 1];
    if (!buffer)
        return nullptr;
    bool whole = std::fseek(stream, static_cast<long>(item.offset), SEEK_SET) == 0 &&
                 readBytes(stream, buffer, item.storedSize);
    if (!whole) {
        // Keep the stream usable for later loads.
        std::clearerr(stream);
        LOG_FAIL("ResourceFile.load: Nie udalo sie wczytac danych pliku \"{}\"", item.name);
        delete[] buffer;
        return nullptr;
    }
    return buffer;
}

char* ResourceFile::decompress(Item& item, char* stored) {
    // Deflate never packs more than 1032 bytes into one, so a larger listed size
    // is a broken entry, refused before gigabytes are asked for.
    if (static_cast<uint64_t>(item.unpackedSize) > static_cast<uint64_t>(item.storedSize) * MAX_DEFLATE_RATIO + 64) {
        LOG_FAIL("ResourceFile.load: Problem z rozpakowaniem danych wejsciowych \"{}\"", item.name);
        delete[] stored;
        lastSize = 0;
        return nullptr;
    }
    if (item.unpackedSize > MAX_LOAD_SIZE) {
        refuseTooLarge(item, item.unpackedSize);
        delete[] stored;
        lastSize = 0;
        return nullptr;
    }
    lastSize = item.unpackedSize;
    char* out = new (std::nothrow) char[static_cast<size_t>(item.unpackedSize) + 1];
    if (!out) {
        delete[] stored;
        return nullptr;
    }
    // zlib writes its length even on failure, so the item's listed size is only replaced on success.
    uLongf produced = item.unpackedSize;
    int result = uncompress(reinterpret_cast<Bytef*>(out), &produced, reinterpret_cast<const Bytef*>(stored),
                            item.storedSize);
    delete[] stored;
    if (result == Z_OK) {
        item.unpackedSize = static_cast<uint32_t>(produced);
        LOG_OK("ResourceFile.load: Rozpakowano plik \"{}\" ({}B -> {}B)", item.name, item.storedSize, produced);
        lastSize = item.unpackedSize;
        out[produced] = '\0';
        return out;
    }
    if (result == Z_BUF_ERROR)
        LOG_FAIL("ResourceFile.load: Bufor wyjsciowy jest za maly \"{}\"", item.name);
    else if (result == Z_MEM_ERROR)
        LOG_FAIL("ResourceFile.load: Za malo pamieci do rozpakowania pliku \"{}\"", item.name);
    else
        LOG_FAIL("ResourceFile.load: Problem z rozpakowaniem danych wejsciowych \"{}\"", item.name);
    delete[] out;
    lastSize = 0;
    return nullptr;
}

char* ResourceFile::load(Item* item) {
    lastSize = 0;
    if (!item || !stream)
        return nullptr;
    if (!fitsInFile(*item)) {
        LOG_FAIL("ResourceFile.load: Dane pliku \"{}\" wychodza poza plik zasobow", item->name);
        return nullptr;
    }
    if (item->storedSize > MAX_LOAD_SIZE) {
        refuseTooLarge(*item, item->storedSize);
        return nullptr;
    }
    char* stored = readStored(*item);
    if (!stored)
        return nullptr;
    if (item->flags & FLAG_COMPRESSED)
        return decompress(*item, stored);
    stored[item->storedSize] = '\0';
    lastSize = item->storedSize;
    return stored;
}

char* ResourceFile::load(const std::string& path) {
    return load(findItem(path));
}

char* ResourceFile::load(const std::string& packPath, const std::string& entryPath) {
    if (!open(packPath))
        return nullptr;
    return load(entryPath);
}

char* ResourceFile::data(const std::string& packPath) {
    if (!open(packPath))
        return nullptr;
    std::FILE* whole = openRegularFile(fileName);
    const int64_t length = whole ? fileSize(whole) : -1;
    if (length > static_cast<int64_t>(MAX_LOAD_SIZE)) {
        LOG_FAIL("ResourceFile.data: Plik \"{}\" jest za duzy ({} B, limit {} B)", packPath, length, MAX_LOAD_SIZE);
        std::fclose(whole);
        return nullptr;
    }
    // Only the whole file: one that changed since the open is refused before
    // anything is allocated for it.
    if (length != static_cast<int64_t>(size)) {
        if (whole)
            std::fclose(whole);
        LOG_FAIL("ResourceFile.data: Nie udalo sie wczytac pliku \"{}\"", packPath);
        return nullptr;
    }
    char* buffer = new (std::nothrow) char[size];
    if (!buffer) {
        std::fclose(whole);
        return nullptr;
    }
    const bool read = readBytes(whole, buffer, size);
    std::fclose(whole);
    if (!read) {
        LOG_FAIL("ResourceFile.data: Nie udalo sie wczytac pliku \"{}\"", packPath);
        delete[] buffer;
        return nullptr;
    }
    lastSize = size;
    return buffer;
}

uint32_t ResourceFile::getLastSize() const {
    return lastSize;
}

const std::string& ResourceFile::getFileName(uint32_t index) const {
    static const std::string none;
    return index < items.size() ? items[index]->name : none;
}

SDL_RWops* ResourceFile::getRW(const std::string& path) {
    Item* item = findItem(path);
    if (!item)
        return nullptr;
    if (item->flags & FLAG_COMPRESSED) {
        LOG_FAIL("ResourceFile.getRWops: Plik \"{}\" jest skompresowany", item->name);
        return nullptr;
    }
    if (!fitsInFile(*item)) {
        LOG_FAIL("ResourceFile.getRWops: Dane pliku \"{}\" wychodza poza plik zasobow", item->name);
        return nullptr;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        LOG_FAIL("ResourceFile.getRWops: Nie udalo sie utworzyc RWopsow: {}", SDL_GetError());
        return nullptr;
    }
    ResRWopData* data = new ResRWopData();
    data->stream = openRegularFile(fileName);
    if (!data->stream || std::fseek(data->stream, static_cast<long>(item->offset), SEEK_SET) != 0) {
        if (data->stream)
            std::fclose(data->stream);
        delete data;
        SDL_FreeRW(rw);
        return nullptr;
    }
    data->offset = item->offset;
    data->size = item->unpackedSize;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = RESF_RW_size;
    rw->seek = RESF_RW_seek;
    rw->read = RESF_RW_read;
    rw->write = RESF_RW_write;
    rw->close = RESF_RW_close;
    rw->hidden.unknown.data1 = data;
    return rw;
}

void ResourceFile::treeAddItem(const std::string& path, Item* item) {
    Utils::StringParser parts(path, "/", Utils::StringParser::SKIP_EMPTY);
    // A name without any component has no place in the tree; it stays in the list only.
    if (parts.count() == 0)
        return;
    TreeItem* node = &root;
    for (uint32_t i = 0; i + 1 < parts.count(); ++i) {
        TreeItem* child = treeFindDirectory(parts[i], node);
        if (!child) {
            node->children.emplace_back();
            child = &node->children.back();
            child->name = parts[i];
            listMemory += nodeCost(child->name.size(), node->children.size() > WALKED_CHILDREN);
        }
        node = child;
    }
    TreeItem file;
    file.type = TreeItem::FILE;
    file.name = parts[parts.count() - 1];
    file.item = item;
    listMemory += nodeCost(file.name.size(), node->children.size() >= WALKED_CHILDREN);
    node->children.push_back(std::move(file));
}

ResourceFile::TreeItem* ResourceFile::treeFind(const std::string& name, TreeItem* directory, TreeItem::Type type) {
    return directory ? directory->findChild(name, type) : nullptr;
}

ResourceFile::TreeItem* ResourceFile::treeFindFile(const std::string& name, TreeItem* directory) {
    return treeFind(name, directory, TreeItem::FILE);
}

ResourceFile::TreeItem* ResourceFile::treeFindDirectory(const std::string& name, TreeItem* directory) {
    return treeFind(name, directory, TreeItem::DIRECTORY);
}

} // namespace IO
} // namespace Engine
