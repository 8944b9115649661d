#include "engine/utils/Lua.h"

#include "engine/core/Exception.h"
#include "engine/debug/Log.h"
#include "engine/io/filesystem.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace Engine {
namespace Utils {

namespace {

const char* const NO_FILE_LOADED = "<no file loaded>";
const char* const NO_LOCATION = "<no location>";

// The deepest table level that the debug dump descends into.
constexpr int MAX_DUMP_DEPTH = 9;

// Stands for nil in the generic push and store helpers.
struct Nil {};

void pushString(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

// The name's last component: every text after the last "." (the whole name without one).
std::string lastComponent(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// What the protected walk of a dotted name gives.
enum NameWalk { WALK_CREATE_OWNER = 0, WALK_FIND_VALUE = 1 };

// Runs under lua_pcall, since metamethods met on the way (a strict-globals guard, say)
// may raise errors; holds no C++ objects, as an error leaves it by longjmp.
// Arguments: the walk and the dotted name. Results: true and the table that holds the
// last component, missing tables created (or, for WALK_FIND_VALUE, the value under the
// last component); false and nil when a component before the last is no table.
int walkName(lua_State* L) {
    int walk = static_cast<int>(lua_tointeger(L, 1));
    size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    const char* end = name + length;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    for (const char* dot; (dot = static_cast<const char*>(std::memchr(name, '.', end - name))); name = dot + 1) {
        lua_pushlstring(L, name, dot - name);
        int type = lua_gettable(L, -2);
        if (type == LUA_TNIL && walk == WALK_CREATE_OWNER) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, name, dot - name);
            lua_pushvalue(L, -2);
            lua_settable(L, -4);
        } else if (type != LUA_TTABLE) {
            lua_pushboolean(L, 0);
            lua_pushnil(L);
            return 2;
        }
        lua_remove(L, -2);
    }
    if (walk == WALK_FIND_VALUE) {
        lua_pushlstring(L, name, end - name);
        lua_gettable(L, -2);
        lua_remove(L, -2);
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -2);
    return 2;
}

// Walks the name protected; true leaves the walk's one result on the stack, false
// (also when a metamethod raised an error) leaves nothing. Needs room for three values.
bool protectedWalk(lua_State* L, const std::string& name, NameWalk walk) {
    lua_pushcfunction(L, walkName);
    lua_pushinteger(L, walk);
    pushString(L, name);
    if (lua_pcall(L, 2, 2, 0) != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    bool found = lua_toboolean(L, -2);
    lua_remove(L, -2);
    if (!found)
        lua_pop(L, 1);
    return found;
}

// Runs under lua_pcall, since a __newindex metamethod may raise an error.
// Arguments: the table, the key and the value.
int storeField(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

// Stores the top value under the key below it in the table below that, protected;
// pops the key and the value, keeps the table. Needs room for two values.
bool protectedStore(lua_State* L) {
    lua_pushcfunction(L, storeField);
    lua_pushvalue(L, -4);
    lua_rotate(L, -4, 2);
    if (lua_pcall(L, 3, 0, 0) != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Raw pushes: the caller has asked for room.
void pushRaw(lua_State* L, Nil) { lua_pushnil(L); }
void pushRaw(lua_State* L, int value) { lua_pushinteger(L, value); }
void pushRaw(lua_State* L, float value) { lua_pushnumber(L, value); }
void pushRaw(lua_State* L, const std::string& value) { pushString(L, value); }
void pushRaw(lua_State* L, void* pointer) { lua_pushlightuserdata(L, pointer); }
void pushRaw(lua_State* L, lua_CFunction function) { lua_pushcfunction(L, function); }

template <typename V>
void pushRaw(lua_State* L, const std::map<std::string, V>& value) {
    lua_createtable(L, 0, static_cast<int>(value.size()));
    for (const auto& entry : value) {
        pushString(L, entry.first);
        pushRaw(L, entry.second);
        lua_rawset(L, -3);
    }
}

template <typename T>
void pushRaw(lua_State* L, const Math::TVector<T>& value) {
    static const char* const names[] = { "x", "y", "z", "w" };
    lua_createtable(L, 0, 4);
    for (int i = 0; i < 4; ++i) {
        lua_pushstring(L, names[i]);
        pushRaw(L, value[i]);
        lua_rawset(L, -3);
    }
}

// A table under construction needs two more slots for a key and its value.
template <typename T>
int slotsFor(const T&) { return 1; }
template <typename V>
int slotsFor(const std::map<std::string, V>&) { return 3; }
template <typename T>
int slotsFor(const Math::TVector<T>&) { return 3; }

const char* errorKind(int status) {
    switch (status) {
    case LUA_ERRRUN: return "Runtime error";
    case LUA_ERRSYNTAX: return "Syntax error";
    case LUA_ERRMEM: return "Memory error";
    case LUA_ERRERR: return "Error error xD";
    case LUA_ERRFILE: return "File load error";
    default: return nullptr;
    }
}

// A script is source text; one larger than this is refused unread.
constexpr uint64_t MAX_SCRIPT_BYTES = 64u << 20;

// Reads a regular script file whole: a folder, a FIFO or a device is no script
// (the open never blocks), and a huge or sparse file is refused by its size.
bool readWholeFile(const std::string& path, std::string& text) {
    switch (IO::readRegularFile(path, text, MAX_SCRIPT_BYTES)) {
    case IO::ReadStatus::Ok:
        break;
    case IO::ReadStatus::Unopenable:
        LOG_FAIL("Could not open file");
        return false;
    case IO::ReadStatus::TooLarge:
    case IO::ReadStatus::NoMemory:
    case IO::ReadStatus::ReadFailed:
        LOG_FAIL("Read failed");
        return false;
    }
    // The script's text ends at its first zero byte.
    size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return true;
}

std::string numberText(lua_State* L, int index) {
    if (lua_isinteger(L, index))
        return fmt::format("[Integer: {}]", static_cast<int32_t>(lua_tointeger(L, index)));
    std::ostringstream text;
    text << "[Number: " << lua_tonumber(L, index) << "]";
    return text.str();
}

// The key's name for the cycle check; a number is converted on a copy, since
// lua_next needs the key itself unchanged. Needs room for one value.
std::string keyName(lua_State* L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length);
    }
    case LUA_TNUMBER: {
        lua_pushvalue(L, index);
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? "true" : "false";
    default:
        return fmt::format("{}: {}", lua_typename(L, lua_type(L, index)), lua_topointer(L, index));
    }
}

} // namespace

Lua::Lua() : fileName(NO_FILE_LOADED) {}

Lua::~Lua() {
    clear();
}

bool Lua::init() {
    if (luaState)
        clear();
    luaState = luaL_newstate();
    if (!luaState)
        throw GameLogicException(EXCEPTION_WHERE, "Lua state could not be created");
    luaL_openlibs(luaState);
    state = STATE_READY;
    return true;
}

void Lua::clear() {
    if (luaState)
        lua_close(luaState);
    luaState = nullptr;
    state = STATE_NONE;
    fileName = NO_FILE_LOADED;
}

bool Lua::reserve(lua_State* L, int count) {
    if (lua_checkstack(L, count))
        return true;
    LOG_FAIL("Lua stack has no room for {} more values", count);
    return false;
}

bool Lua::refuseWhenBusy(const char* operation) const {
    if (state == STATE_YIELDED) {
        LOG_FAIL("Previous call yielded, resume before calling \"{}\"", operation);
        return true;
    }
    return state == STATE_ERROR;
}

int Lua::load(const std::string& path) {
    if (!luaState)
        init();
    if (refuseWhenBusy("load"))
        return RESULT_REFUSED;
    std::string text;
    if (!readWholeFile(path, text))
        return RESULT_REFUSED;
    fileName = path;
    LOG_DBG("Parsing the script...");
    return parse(text);
}

int Lua::parse(const std::string& text) {
    if (!luaState)
        init();
    if (refuseWhenBusy("parse") || !reserve(luaState, 1))
        return RESULT_REFUSED;
    // Text only: the interpreter does not verify precompiled chunks, and a bad one can crash it.
    checkError(luaL_loadbufferx(luaState, text.data(), text.size(), fileName.c_str(), "t"));
    checkError(lua_pcall(luaState, 0, LUA_MULTRET, 0));
    return RESULT_DONE;
}

int Lua::call(const std::string& name, bool resumable) {
    if (!luaState) {
        LOG_FAIL("No Lua state, init before calling \"call\"");
        return RESULT_REFUSED;
    }
    if (refuseWhenBusy("call"))
        return RESULT_REFUSED;
    int arguments = lua_gettop(luaState);
    pushValueFromName(name);
    // Whatever happens, the arguments are used up, so repeated calls keep the stack in bounds.
    if (lua_gettop(luaState) == arguments) {
        lua_settop(luaState, 0);
        return RESULT_REFUSED;
    }
    if (lua_isnil(luaState, -1)) {
        LOG_WARN("Function \"{}\" does not exist", name);
        lua_settop(luaState, 0);
        return RESULT_NO_FUNCTION;
    }
    lua_rotate(luaState, 1, 1);
    if (!resumable) {
        checkError(lua_pcall(luaState, arguments, LUA_MULTRET, 0));
        return RESULT_DONE;
    }
    int results = 0;
    int status = lua_resume(luaState, nullptr, arguments, &results);
    return finishResume(status, results);
}

int Lua::resume() {
    if (state != STATE_YIELDED) {
        LOG_WARN("Not yielded, nothing to resume");
        return RESULT_DONE;
    }
    int results = 0;
    int status = lua_resume(luaState, nullptr, lua_gettop(luaState), &results);
    int result = finishResume(status, results);
    if (result == RESULT_DONE) {
        lua_pop(luaState, results);
        state = STATE_READY;
    }
    return result;
}

// Yield: drops the yielded values. Error: throws; the results of a finished run stay.
int Lua::finishResume(int status, int results) {
    if (status == LUA_YIELD) {
        lua_pop(luaState, results);
        state = STATE_YIELDED;
        return RESULT_YIELDED;
    }
    // An error kills the coroutine, here the main thread itself; the reset makes it
    // usable again and keeps only the error value on its stack.
    if (lua_status(luaState) != LUA_OK)
        lua_resetthread(luaState);
    checkError(status);
    return RESULT_DONE;
}

void Lua::popError() {
    if (state != STATE_ERROR)
        return;
    state = luaState ? STATE_READY : STATE_NONE;
}

bool Lua::checkError(int status) {
    const char* kind = errorKind(status);
    if (!kind)
        return true;
    std::string text = "<null>";
    if (luaState && lua_gettop(luaState) > 0) {
        size_t length = 0;
        const char* message = lua_tolstring(luaState, -1, &length);
        if (message)
            text.assign(message, length);
        // Error values left behind would pile up on the stack with every failure.
        lua_pop(luaState, 1);
    }
    throw ScriptException(fileName.empty() ? "<no path>" : fileName, fmt::format("{}: {}", kind, text));
}

template <typename T>
void Lua::pushArgument(const T& value) {
    if (!isReady() || !reserve(luaState, slotsFor(value)))
        return;
    pushRaw(luaState, value);
}

template <typename T>
void Lua::storeGlobal(const std::string& name, const T& value) {
    if (!isReady())
        return;
    int top = lua_gettop(luaState);
    if (!pushTableFromName(name))
        return;
    if (reserve(luaState, std::max(slotsFor(value), 3))) {
        pushRaw(luaState, value);
        protectedStore(luaState);
    }
    lua_settop(luaState, top);
}

template <typename T>
void Lua::storeRegistry(const std::string& name, const T& value) {
    if (!isReady() || !reserve(luaState, 1 + slotsFor(value)))
        return;
    pushString(luaState, name);
    pushRaw(luaState, value);
    // Raw: the registry is the wrapper's own table, no metamethod may intervene.
    lua_rawset(luaState, LUA_REGISTRYINDEX);
}

void Lua::argPushNil() { pushArgument(Nil()); }
void Lua::argPush(int value) { pushArgument(value); }
void Lua::argPush(float value) { pushArgument(value); }
void Lua::argPush(std::string value) { pushArgument(value); }
void Lua::argPush(const std::map<std::string, float>& value) { pushArgument(value); }
void Lua::argPush(const std::map<std::string, std::string>& value) { pushArgument(value); }
void Lua::argPush(const Math::Vector& value) { pushArgument(value); }
void Lua::argPush(const Math::TVector<int>& value) { pushArgument(value); }

void Lua::addGlobal(const std::string& name) { storeGlobal(name, Nil()); }
void Lua::addGlobal(const std::string& name, int value) { storeGlobal(name, value); }
void Lua::addGlobal(const std::string& name, float value) { storeGlobal(name, value); }
void Lua::addGlobal(const std::string& name, std::string value) { storeGlobal(name, value); }
void Lua::addGlobal(const std::string& name, const std::map<std::string, float>& value) { storeGlobal(name, value); }
void Lua::addGlobal(const std::string& name, const std::map<std::string, std::string>& value) {
    storeGlobal(name, value);
}
void Lua::addGlobal(const std::string& name, const Math::Vector& value) { storeGlobal(name, value); }
void Lua::addGlobal(const std::string& name, const Math::TVector<int>& value) { storeGlobal(name, value); }

void Lua::addGlobal(const std::string& name, lua_CFunction function, bool upvalues) {
    if (!isReady())
        return;
    if (!upvalues) {
        storeGlobal(name, function);
        return;
    }
    // The values on the stack become upvalues and leave it only when the function is stored.
    int count = lua_gettop(luaState);
    if (count > MAX_UPVALUES) {
        LOG_FAIL("Too many upvalues for \"{}\": {}, at most {}", name, count, MAX_UPVALUES);
        return;
    }
    if (!pushTableFromName(name))
        return;
    // Copies of the values go into the closure, so a store that fails leaves the originals.
    if (!reserve(luaState, count + 3)) {
        lua_settop(luaState, count);
        return;
    }
    for (int i = 1; i <= count; ++i)
        lua_pushvalue(luaState, i);
    lua_pushcclosure(luaState, function, count);
    bool stored = protectedStore(luaState);
    lua_settop(luaState, stored ? 0 : count);
}

void Lua::addRegistry(const std::string& name) { storeRegistry(name, Nil()); }
void Lua::addRegistry(const std::string& name, int value) { storeRegistry(name, value); }
void Lua::addRegistry(const std::string& name, float value) { storeRegistry(name, value); }
void Lua::addRegistry(const std::string& name, std::string value) { storeRegistry(name, value); }
void Lua::addRegistry(const std::string& name, const std::map<std::string, float>& value) {
    storeRegistry(name, value);
}
void Lua::addRegistry(const std::string& name, const std::map<std::string, std::string>& value) {
    storeRegistry(name, value);
}
void Lua::addRegistry(const std::string& name, void* pointer) { storeRegistry(name, pointer); }
void Lua::addRegistry(const std::string& name, const Math::Vector& value) { storeRegistry(name, value); }
void Lua::addRegistry(const std::string& name, const Math::TVector<int>& value) { storeRegistry(name, value); }

bool Lua::pushTableFromName(const std::string& name) {
    if (!luaState || !reserve(luaState, 3))
        return false;
    if (!protectedWalk(luaState, name, WALK_CREATE_OWNER))
        return false;
    pushString(luaState, lastComponent(name));
    return true;
}

bool Lua::pushValueFromName(const std::string& name) const {
    if (!luaState || !reserve(luaState, 3))
        return false;
    if (protectedWalk(luaState, name, WALK_FIND_VALUE))
        return true;
    lua_pushnil(luaState);
    return false;
}

bool Lua::isFunctionDefined(const std::string& name) const {
    if (!luaState)
        return false;
    int top = lua_gettop(luaState);
    bool defined = pushValueFromName(name) && lua_isfunction(luaState, -1);
    lua_settop(luaState, top);
    return defined;
}

bool Lua::defineFunction(const std::string& name, const std::string& body) {
    if (!luaState)
        init();
    // The tables on the way must exist before "function a.b.f()" can store into them.
    if (isReady() && name.find('.') != std::string::npos && pushTableFromName(name))
        lua_pop(luaState, 2);
    return parse("function " + name + "()\n" + body + "\nend") == RESULT_DONE;
}

std::string Lua::getExecutionLocation(lua_State* L) {
    lua_Debug info;
    if (!L || !lua_getstack(L, 1, &info) || !lua_getinfo(L, "nSl", &info))
        return NO_LOCATION;
    return fmt::format("{}:{}", Debug::safeText(info.source), info.currentline);
}

std::string Lua::debugGetStackItemValue(lua_State* L, int index) {
    if (!L)
        return "[Type: no value]";
    int type = lua_type(L, index);
    switch (type) {
    case LUA_TNIL: return "[nil]";
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "[Boolean: true]" : "[Boolean: false]";
    case LUA_TNUMBER: return numberText(L, index);
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return "[String: \"" + std::string(text, length) + "\"]";
    }
    case LUA_TTABLE: return "[Table]";
    default: return fmt::format("[Type: {}]", lua_typename(L, type));
    }
}

void Lua::debugDumpStackItem(lua_State* L, int index, std::set<std::string>& visited, int depth) {
    if (!L)
        return;
    const std::string indent(2 * static_cast<size_t>(std::max(depth, 0)), ' ');
    int table = lua_absindex(L, index);
    if (lua_type(L, table) != LUA_TTABLE) {
        LOG_DBG("{}{}", indent, debugGetStackItemValue(L, table));
        return;
    }
    // A key, its value and a copy of the key for its name.
    if (!reserve(L, 3))
        return;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        LOG_DBG("{}{}: {}", indent, debugGetStackItemValue(L, -2), debugGetStackItemValue(L, -1));
        if (lua_type(L, -1) == LUA_TTABLE && depth <= MAX_DUMP_DEPTH) {
            // Tables are told apart by their key's name, so "_G" inside the globals is a cycle.
            if (visited.insert(keyName(L, -2)).second)
                debugDumpStackItem(L, -1, visited, depth + 1);
            else
                LOG_DBG("{}  <cycle>", indent);
        }
        lua_pop(L, 1);
    }
}

void Lua::debugDumpStack(lua_State* L) {
    if (!L)
        return;
    int top = lua_gettop(L);
    LOG_DBG("Lua.debugStackDump: [{}]", top);
    std::set<std::string> visited;
    for (int i = 1; i <= top; ++i) {
        LOG_DBG("{:2d}: {}", i, debugGetStackItemValue(L, i));
        if (lua_type(L, i) == LUA_TTABLE)
            debugDumpStackItem(L, i, visited, 2);
    }
}

void Lua::debugDumpAll(lua_State* L) {
    if (!L)
        return;
    LOG_DBG("Lua.debugDump");
    LOG_DBG("  Stack:");
    int top = lua_gettop(L);
    if (top == 0)
        LOG_DBG("    <empty>");
    std::set<std::string> visited;
    for (int i = 1; i <= top; ++i)
        debugDumpStackItem(L, i, visited, 2);
    LOG_DBG("  Globals:");
    visited.insert("_G");
    if (!reserve(L, 1))
        return;
    // Raw, so that a script's guard on its globals cannot raise an error here, unprotected.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    debugDumpStackItem(L, -1, visited, 2);
    // Popped again, so that a dump leaves the stack as it found it.
    lua_pop(L, 1);
}

} // namespace Utils
} // namespace Engine
