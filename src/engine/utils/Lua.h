#pragma once
// A wrapper around one Lua 5.4 interpreter state with the standard libraries:
// runs chunks, calls global functions by dotted names (also as coroutines),
// hands engine values to scripts and dumps the interpreter for debugging.

#include "engine/math/TVector.h"

#include <lua5.4/lua.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Engine {
namespace Utils {

class Lua {
public:
    static constexpr uint32_t STATE_NONE = 0;
    static constexpr uint32_t STATE_READY = 1;
    static constexpr uint32_t STATE_YIELDED = 2;
    static constexpr uint32_t STATE_ERROR = 3;

    // Results of load, parse, call and resume.
    static constexpr int RESULT_DONE = 0;
    static constexpr int RESULT_REFUSED = 1;
    static constexpr int RESULT_YIELDED = 2;
    static constexpr int RESULT_NO_FUNCTION = 3;

    // Lua allows at most this many upvalues on a native function.
    static constexpr int MAX_UPVALUES = 255;

    Lua();
    ~Lua();
    // The wrapper owns its interpreter, so a copy would close it twice.
    Lua(const Lua&) = delete;
    Lua& operator=(const Lua&) = delete;

    // Starts a fresh interpreter (closing the old one); throws GameLogicException when none can be made.
    bool init();
    void clear();
    bool isReady() const { return state == STATE_READY; }
    uint32_t getState() const { return state; }
    const std::string& getFileName() const { return fileName; }
    void setFileName(const std::string& name) { fileName = name; }

    // Script errors throw ScriptException and leave no error value on the stack.
    // Only a regular file of at most 64 MiB is read; anything else is refused.
    int load(const std::string& path);
    // Runs a text chunk; its results stay on the stack.
    int parse(const std::string& text);
    // Every value on the stack is an argument and is consumed; the results stay on the stack.
    int call(const std::string& name, bool resumable);
    // Continues a yielded call with every value on the stack as the values of the yield.
    int resume();
    void popError();
    // True for a status that is no error; otherwise pops the error value and throws ScriptException.
    bool checkError(int status);

    void argPushNil();
    void argPush(int value);
    void argPush(float value);
    void argPush(std::string value);
    void argPush(const std::map<std::string, float>& value);
    void argPush(const std::map<std::string, std::string>& value);
    // Vectors arrive as tables with the fields x, y, z and w.
    void argPush(const Math::Vector& value);
    void argPush(const Math::TVector<int>& value);

    // Stores a global under a dotted name, creating the tables on the way; nil removes it.
    void addGlobal(const std::string& name);
    void addGlobal(const std::string& name, int value);
    void addGlobal(const std::string& name, float value);
    void addGlobal(const std::string& name, std::string value);
    void addGlobal(const std::string& name, const std::map<std::string, float>& value);
    void addGlobal(const std::string& name, const std::map<std::string, std::string>& value);
    void addGlobal(const std::string& name, const Math::Vector& value);
    void addGlobal(const std::string& name, const Math::TVector<int>& value);
    // With upvalues true, every value on the stack becomes an upvalue of the function and leaves the stack.
    void addGlobal(const std::string& name, lua_CFunction function, bool upvalues);

    void addRegistry(const std::string& name);
    void addRegistry(const std::string& name, int value);
    void addRegistry(const std::string& name, float value);
    void addRegistry(const std::string& name, std::string value);
    void addRegistry(const std::string& name, const std::map<std::string, float>& value);
    void addRegistry(const std::string& name, const std::map<std::string, std::string>& value);
    void addRegistry(const std::string& name, void* pointer);
    void addRegistry(const std::string& name, const Math::Vector& value);
    void addRegistry(const std::string& name, const Math::TVector<int>& value);

    // True: the table to hold the last component and that component are pushed. False: nothing is pushed.
    bool pushTableFromName(const std::string& name);
    // Pushes the value under the name (nil when absent); false, with a nil pushed, when a table is missing.
    // Without an interpreter or stack room it pushes nothing.
    bool pushValueFromName(const std::string& name) const;
    bool isFunctionDefined(const std::string& name) const;
    bool defineFunction(const std::string& name, const std::string& body);

    // "source:line" of the Lua function that called the running native function.
    static std::string getExecutionLocation(lua_State* L);
    static void debugDumpAll(lua_State* L);
    static void debugDumpStack(lua_State* L);
    static std::string debugGetStackItemValue(lua_State* L, int index);
    static void debugDumpStackItem(lua_State* L, int index, std::set<std::string>& visited, int depth);

private:
    // Asks the interpreter for room; logs and gives false when there is none.
    static bool reserve(lua_State* L, int count);
    bool refuseWhenBusy(const char* operation) const;
    int finishResume(int status, int results);

    template <typename T>
    void pushArgument(const T& value);
    template <typename T>
    void storeGlobal(const std::string& name, const T& value);
    template <typename T>
    void storeRegistry(const std::string& name, const T& value);

    lua_State* luaState = nullptr;
    uint32_t state = STATE_NONE;
    std::string fileName;
};

} // namespace Utils
} // namespace Engine
