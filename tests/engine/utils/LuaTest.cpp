/*
 * Exercises the Lua wrapper around an interpreter state. init, parse, load and clear manage the
 * state; argPush fills the stack that call, addGlobal and addRegistry consume; lookups resolve
 * dotted names through nested tables. The fixture gets the raw lua_State by registering a native
 * function and calling it, so tests can check lua_gettop before and after each operation; most
 * assertions are about what stays on the stack. Script failures arrive as ScriptException messages
 * of the form 'file: kind: text', which scriptError turns into strings. Later tests add metatable
 * guards and hostile files to check that lookups, stores and loads fail without side effects.
 */
#include "engine/utils/Lua.h"

#include "engine/core/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using Engine::Utils::Lua;
using TestSupport::peakMiB;

// A wrapper closes its interpreter state when it goes: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<Lua> && !std::is_copy_assignable_v<Lua>);

namespace {

// The wrapper does not hand out its state, but a native function called
// through it receives that very state.
lua_State* capturedState = nullptr;
// Records the state it is called with and returns no results, so calling it leaves nothing on the
// stack.
int captureState(lua_State* L) {
    capturedState = L;
    return 0;
}

// Registers captureState without upvalues, calls it, then erases the global with the one-argument
// addGlobal. If the call is refused, as before init, the result stays null.
lua_State* stateOf(Lua& lua) {
    capturedState = nullptr;
    lua.addGlobal("captureState", captureState, false);
    lua.call("captureState", false);
    lua.addGlobal("captureState");
    return capturedState;
}

// The message of the ScriptException that the action throws, "" when none.
template <typename Action>
std::string scriptError(Action action) {
    // Only ScriptException is caught, so any other exception leaves the test. A normal return
    // gives the empty string, which tests treat as success.
    try {
        action();
    } catch (const Engine::ScriptException& e) {
        return e.what();
    }
    return "";
}

// Text of the log line that follows the first line containing the needle.
std::string lineAfter(const std::string& log, const std::string& needle) {
    // Finds the needle, then the newline ending that line, then the next newline; if none follows,
    // end is npos and substr takes the rest. For 'a\nb\nc' and needle 'a': at 0, start 1, end 3,
    // result 'b'.
    size_t at = log.find(needle);
    if (at == std::string::npos)
        return "";
    size_t start = log.find('\n', at);
    if (start == std::string::npos)
        return "";
    size_t end = log.find('\n', start + 1);
    return log.substr(start + 1, end - start - 1);
}

class LuaTest : public ::testing::Test {
protected:
    // init must come first because stateOf relies on call. The empty stack lets every test count
    // slots from zero.
    void SetUp() override {
        lua.init();
        L = stateOf(lua);
        ASSERT_NE(L, nullptr);
        ASSERT_EQ(lua_gettop(L), 0);
    }

    // Fails the test when the chunk's assertion does not hold.
    void expectScript(const std::string& chunk) {
        // Wrapping the chunk in assert turns a false condition into a script error, whose message
        // becomes the failure text.
        EXPECT_EQ(scriptError([&] { lua.parse("assert(" + chunk + ")"); }), "") << chunk;
    }

    Lua lua;
    // Raw state shared with the wrapper; tests read and reset its stack directly with lua_gettop
    // and lua_settop.
    lua_State* L = nullptr;
};

} // namespace

// Without init there is no state: pushes and stores change nothing, getState stays STATE_NONE, and
// resume returns 0 with a warning since nothing is suspended.
TEST(LuaLifecycleTest, NewWrapperHasNoInterpreter) {
    TestSupport::LogCapture log;
    Lua lua;
    EXPECT_FALSE(lua.isReady());
    EXPECT_EQ(lua.getState(), Lua::STATE_NONE);
    EXPECT_EQ(lua.getFileName(), "<no file loaded>");
    lua.argPush(5);
    lua.addGlobal("x", 1);
    lua.addRegistry("x", 1);
    EXPECT_EQ(lua.getState(), Lua::STATE_NONE);
    EXPECT_EQ(lua.resume(), 0);
    EXPECT_TRUE(log.contains("WARN: Not yielded, nothing to resume"));
}

// Before init, call returns RESULT_REFUSED with a FAIL line and lookups return false. The static
// debug helpers take a null state and log no dump header.
TEST(LuaLifecycleTest, OperationsBeforeInitRefuseWithoutAState) {
    TestSupport::LogCapture log;
    Lua lua;
    EXPECT_EQ(lua.call("print", false), Lua::RESULT_REFUSED);
    EXPECT_TRUE(log.contains("FAIL: No Lua state, init before calling \"call\""));
    EXPECT_FALSE(lua.isFunctionDefined("print"));
    EXPECT_FALSE(lua.pushValueFromName("print"));
    EXPECT_FALSE(lua.pushTableFromName("a.b"));
    EXPECT_EQ(lua.getState(), Lua::STATE_NONE);

    std::set<std::string> visited;
    Lua::debugDumpAll(nullptr);
    Lua::debugDumpStack(nullptr);
    Lua::debugDumpStackItem(nullptr, 1, visited, 2);
    EXPECT_EQ(Lua::debugGetStackItemValue(nullptr, 1), "[Type: no value]");
    EXPECT_EQ(Lua::getExecutionLocation(nullptr), "<no location>");
    EXPECT_FALSE(log.contains("Lua.debug"));
}

// A dotted defineFunction without a state starts the interpreter itself and builds the tables a
// and a.b on the way.
TEST(LuaLifecycleTest, DottedDefineFunctionBeforeInitStartsTheInterpreter) {
    Lua lua;
    EXPECT_TRUE(lua.defineFunction("a.b.f", "return 7"));
    EXPECT_TRUE(lua.isReady());
    EXPECT_TRUE(lua.isFunctionDefined("a.b.f"));
}

// parse also starts the interpreter on demand; clear drops the state and resets the file name to
// its placeholder.
TEST(LuaLifecycleTest, ParseStartsTheInterpreterAndClearEndsIt) {
    Lua lua;
    EXPECT_EQ(lua.parse("x = 1"), 0);
    EXPECT_TRUE(lua.isReady());
    EXPECT_EQ(lua.parse("assert(x == 1)"), 0);

    lua.setFileName("game.lua");
    lua.clear();
    EXPECT_EQ(lua.getState(), Lua::STATE_NONE);
    EXPECT_EQ(lua.getFileName(), "<no file loaded>");

    // A second init starts over with a fresh interpreter.
    lua.parse("x = 1");
    // init after a parse replaces the state, so the x set just before it is gone.
    lua.init();
    EXPECT_TRUE(lua.isReady());
    EXPECT_EQ(lua.parse("assert(x == nil)"), 0);
}

// Each case pushes one argument first; a failing parse must throw yet keep that argument, leaving
// exactly 1 slot.
TEST_F(LuaTest, ScriptErrorsThrowWithTheirKindAndLeaveTheStackAsItWas) {
    struct Case {
        const char* name;
        std::string fileName;
        std::string chunk;
        std::string expected;
    };
    // The message is the file name ('<no path>' when empty), the error kind, and the interpreter's
    // text, or '<null>' when the error value is not a string, as with the table from error({}).
    const Case cases[] = {
        { "syntax error", "<no file loaded>", "x = ",
          "<no file loaded>: Syntax error: [string \"<no file loaded>\"]:1: unexpected symbol near <eof>" },
        { "runtime error", "level.lua", "local t = nil\nreturn t.x",
          "level.lua: Runtime error: [string \"level.lua\"]:2: attempt to index a nil value (local 't')" },
        { "error value without text", "level.lua", "error({})", "level.lua: Runtime error: <null>" },
        { "empty file name", "", "error('boom', 0)", "<no path>: Runtime error: boom" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lua.setFileName(c.fileName);
        lua.argPush(1);
        EXPECT_EQ(scriptError([&] { lua.parse(c.chunk); }), c.expected);
        EXPECT_TRUE(lua.isReady());
        EXPECT_EQ(lua_gettop(L), 1);
        lua_settop(L, 0);
    }
}

// The statuses follow the interpreter's codes: 0 ok, 1 yield, 2 runtime, 3 syntax, 4 memory, 5
// error in the handler, 6 file. Codes 0, 1 and unknown ones such as 7 or -1 return true and keep
// the pushed text; 2 to 6 throw with their kind and pop it.
TEST_F(LuaTest, CheckErrorMapsEveryStatus) {
    struct Case {
        int status;
        const char* kind;
    };
    const Case cases[] = {
        { 0, nullptr },
        { 1, nullptr },
        { 2, "Runtime error" },
        { 3, "Syntax error" },
        { 4, "Memory error" },
        { 5, "Error error xD" },
        { 6, "File load error" },
        { 7, nullptr },
        { -1, nullptr },
    };
    lua.setFileName("x.lua");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        lua.argPush(std::string("text"));
        if (!c.kind) {
            EXPECT_TRUE(lua.checkError(c.status));
            EXPECT_EQ(lua_gettop(L), 1);
        } else {
            EXPECT_EQ(scriptError([&] { lua.checkError(c.status); }), std::string("x.lua: ") + c.kind + ": text");
            EXPECT_EQ(lua_gettop(L), 0);
        }
        lua_settop(L, 0);
    }
    // Nothing on the stack: no text, and nothing popped below the bottom.
    EXPECT_EQ(scriptError([&] { lua.checkError(2); }), "x.lua: Runtime error: <null>");
    EXPECT_EQ(lua_gettop(L), 0);
}

// call takes every pushed value as an argument and leaves the function's results in their place,
// so math.max(3, 7) leaves one integer 7.
TEST_F(LuaTest, CallPassesTheStackAsArgumentsAndLeavesTheResults) {
    TestSupport::LogCapture log;
    lua.argPush(3);
    lua.argPush(7);
    EXPECT_EQ(lua.call("math.max", false), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(lua_isinteger(L, 1));
    EXPECT_EQ(lua_tointeger(L, 1), 7);
    lua_settop(L, 0);

    lua.argPush(1);
    lua.argPush(2);
    // A missing function returns 3 with a warning and still removes its arguments, also when a
    // table inside the dotted name is absent.
    EXPECT_EQ(lua.call("nope", false), 3);
    EXPECT_TRUE(log.contains("WARN: Function \"nope\" does not exist"));
    EXPECT_EQ(lua_gettop(L), 0);

    lua.argPush(1);
    EXPECT_EQ(lua.call("missing.table.f", false), 3);
    EXPECT_EQ(lua_gettop(L), 0);
}

// A script error in the called function throws, with both arguments joined into the text, removes
// them, and leaves the interpreter ready.
TEST_F(LuaTest, FailedCallThrowsAndConsumesItsArguments) {
    lua.setFileName("x.lua");
    lua.parse("function fails(a, b) error('bad ' .. a .. b, 0) end");
    lua.argPush(1);
    lua.argPush(std::string("two"));
    EXPECT_EQ(scriptError([&] { lua.call("fails", false); }), "x.lua: Runtime error: bad 1two");
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(lua.isReady());

    // A value that is not nil but no function either is called and fails.
    lua.addGlobal("notAFunction", 5);
    EXPECT_NE(scriptError([&] { lua.call("notAFunction", false); }).find("attempt to call a number value"),
              std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

// A resumable call that yields returns 2 and sets STATE_YIELDED with an empty stack, so the
// yielded values are not left there.
TEST_F(LuaTest, YieldingCallIsResumedToItsEnd) {
    TestSupport::LogCapture log;
    lua.parse("function ticks(n)\n"
              "  for i = 1, n do coroutine.yield(i, 'tick') end\n"
              "  finished = n\n"
              "  return 'done'\n"
              "end");
    lua.argPush(3);
    EXPECT_EQ(lua.call("ticks", true), 2);
    EXPECT_EQ(lua.getState(), Lua::STATE_YIELDED);
    EXPECT_EQ(lua_gettop(L), 0);

    // While suspended, load, parse and call refuse with 1, and the addGlobal does not take effect,
    // since x is nil at the end.
    EXPECT_EQ(lua.load("whatever.lua"), 1);
    EXPECT_TRUE(log.contains("FAIL: Previous call yielded, resume before calling \"load\""));
    EXPECT_EQ(lua.parse("x = 1"), 1);
    EXPECT_TRUE(log.contains("FAIL: Previous call yielded, resume before calling \"parse\""));
    EXPECT_EQ(lua.call("print", false), 1);
    EXPECT_TRUE(log.contains("FAIL: Previous call yielded, resume before calling \"call\""));
    lua.addGlobal("x", 1);
    // Lookups run while the call is suspended and leave it resumable.
    EXPECT_TRUE(lua.isFunctionDefined("ticks"));
    EXPECT_TRUE(lua.isFunctionDefined("math.max"));
    EXPECT_FALSE(lua.isFunctionDefined("nope.f"));
    EXPECT_EQ(lua_gettop(L), 0);
    // The value pushed before resuming is consumed, since the stack is empty once the call
    // finishes.
    lua.argPush(1);

    // The first yield came from call, so counting starts at 1. With n = 3, two more resumes return
    // 2 and the third returns 0.
    int yields = 1;
    int result = 0;
    while ((result = lua.resume()) == 2)
        ++yields;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(yields, 3);
    EXPECT_EQ(lua.getState(), Lua::STATE_READY);
    EXPECT_EQ(lua_gettop(L), 0);
    // finished == 3 shows the body ran past its loop to the end.
    expectScript("finished == 3 and x == nil");
}

// A resumable call that ends without yielding returns 0 and leaves its results, so pair(4) leaves
// 4 and 8.
TEST_F(LuaTest, FinishedResumableCallLeavesItsResults) {
    lua.parse("function pair(a) return a, a * 2 end");
    lua.argPush(4);
    EXPECT_EQ(lua.call("pair", true), 0);
    EXPECT_EQ(lua.getState(), Lua::STATE_READY);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tointeger(L, 1), 4);
    EXPECT_EQ(lua_tointeger(L, 2), 8);
}

// An error in a resumable call throws, leaves STATE_READY and an empty stack.
TEST_F(LuaTest, ErrorInAResumableCallLeavesTheInterpreterUsable) {
    lua.setFileName("x.lua");
    lua.parse("function bad() error('first', 0) end\n"
              "function good(a) coroutine.yield() return a + 1 end");
    lua.argPush(1);
    EXPECT_EQ(scriptError([&] { lua.call("bad", true); }), "x.lua: Runtime error: first");
    EXPECT_EQ(lua.getState(), Lua::STATE_READY);
    EXPECT_EQ(lua_gettop(L), 0);

    // The failed coroutine ran on the main thread; it must not stay dead.
    lua.argPush(41);
    // good yields once, so call returns 2 and a single resume finishes it with 0.
    EXPECT_EQ(lua.call("good", true), 2);
    EXPECT_EQ(lua.resume(), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

// An error raised after a yield throws from resume but keeps STATE_YIELDED. The next resume
// reports a dead coroutine, and only init gives a usable interpreter again.
TEST_F(LuaTest, ErrorAfterAYieldKeepsTheCallSuspendedUntilInit) {
    lua.setFileName("x.lua");
    lua.parse("function later() coroutine.yield() error('second', 0) end");
    EXPECT_EQ(lua.call("later", true), 2);
    EXPECT_EQ(scriptError([&] { lua.resume(); }), "x.lua: Runtime error: second");
    EXPECT_EQ(lua.getState(), Lua::STATE_YIELDED);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(scriptError([&] { lua.resume(); }), "x.lua: Runtime error: cannot resume dead coroutine");
    EXPECT_EQ(lua_gettop(L), 0);

    lua.init();
    EXPECT_TRUE(lua.isReady());
    EXPECT_EQ(lua.parse("x = 1"), 0);
}

// coroutine.yield inside a non-resumable call is a runtime error, and the interpreter stays ready.
TEST_F(LuaTest, YieldOutsideAResumableCallIsAnError) {
    lua.parse("function y() coroutine.yield(1) end");
    EXPECT_NE(scriptError([&] { lua.call("y", false); }).find("Runtime error: attempt to yield"), std::string::npos);
    EXPECT_TRUE(lua.isReady());
    EXPECT_EQ(lua_gettop(L), 0);
}

// Every call, parse, lookup and store path runs 1000 times. A slot left behind by any path would
// pile up, so an empty stack at the end shows each path is balanced.
TEST_F(LuaTest, AThousandCallsInARowLeaveTheStackAsItWas) {
    TestSupport::LogCapture quiet;
    lua.parse("count = 0\n"
              "function add(n) count = count + n end\n"
              "function fails(n) error('no', 0) end");
    for (int i = 0; i < 1000; ++i) {
        lua.argPush(1);
        ASSERT_EQ(lua.call("add", false), 0);
        lua.argPush(i);
        lua.argPush(std::string("x"));
        ASSERT_EQ(lua.call("missing", false), 3);
        lua.argPush(i);
        ASSERT_NE(scriptError([&] { lua.call("fails", false); }), "");
        ASSERT_NE(scriptError([&] { lua.parse("x = = 1"); }), "");
        lua.argPush(0);
        // add(0) as a resumable call adds nothing, so count comes only from the 1000 add(1) calls.
        ASSERT_EQ(lua.call("add", true), 0);
        ASSERT_EQ(lua.parse("return"), 0);
        lua.isFunctionDefined("a.b.c");
        lua.addGlobal("cfg.value", i);
        lua.addGlobal("print.x", i);
        lua.addRegistry("value", i);
        lua.defineFunction("lib.f" + std::to_string(i % 3), "return 1");
    }
    EXPECT_EQ(lua_gettop(L), 0);
    expectScript("count == 1000 and cfg.value == 999");
}

// argPush makes room as needed: all 5000 integers arrive, and countArgs reports 5000.
TEST_F(LuaTest, ManyArgumentsGetRoomOnTheStack) {
    // Far beyond the few free slots that the interpreter guarantees.
    lua.parse("function countArgs(...) return select('#', ...) end");
    for (int i = 0; i < 5000; ++i)
        lua.argPush(i);
    EXPECT_EQ(lua_gettop(L), 5000);
    EXPECT_EQ(lua.call("countArgs", false), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 5000);
    lua_settop(L, 0);

    std::map<std::string, float> big;
    for (int i = 0; i < 3000; ++i)
        big["k" + std::to_string(i)] = static_cast<float>(i);
    // Each pushed map becomes one table slot, so 50 maps of 3000 entries leave exactly 50 slots.
    for (int i = 0; i < 50; ++i)
        lua.argPush(big);
    EXPECT_EQ(lua_gettop(L), 50);
}

// The first round calls check before it exists, so call returns 3 and drops all six arguments.
TEST_F(LuaTest, PushedValuesArriveAsLuaValues) {
    lua.argPushNil();
    lua.argPush(42);
    lua.argPush(2.5f);
    lua.argPush(std::string("a\0b", 3));
    lua.argPush(std::map<std::string, float>{ { "a", 1.5f }, { "b", -2.0f } });
    lua.argPush(std::map<std::string, std::string>{ { "name", "bug" }, { "", "empty key" } });
    EXPECT_EQ(lua.call("check", false), 3);
    ASSERT_EQ(lua_gettop(L), 0);

    // The second round checks the conversions: an int arrives as an integer and a float as a float
    // (-2.0 stays a float). The length-given string keeps its zero byte, and a map's empty-string
    // key is kept.
    lua.parse("function check(n, i, f, s, nums, texts)\n"
              "  assert(n == nil and math.type(i) == 'integer' and i == 42)\n"
              "  assert(math.type(f) == 'float' and f == 2.5)\n"
              "  assert(s == 'a\\0b')\n"
              "  assert(nums.a == 1.5 and nums.b == -2 and math.type(nums.b) == 'float')\n"
              "  assert(texts.name == 'bug' and texts[''] == 'empty key')\n"
              "  return 'ok'\n"
              "end");
    lua.argPushNil();
    lua.argPush(42);
    lua.argPush(2.5f);
    lua.argPush(std::string("a\0b", 3));
    lua.argPush(std::map<std::string, float>{ { "a", 1.5f }, { "b", -2.0f } });
    lua.argPush(std::map<std::string, std::string>{ { "name", "bug" }, { "", "empty key" } });
    EXPECT_EQ(scriptError([&] { lua.call("check", false); }), "");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "ok");
}

// Dotted names create tables along the way and store the value under the last part, which stays a
// string key. So 't.1' sets t['1'], and 'e..x' puts an empty-string key in between.
TEST_F(LuaTest, GlobalsAreStoredUnderDottedNames) {
    lua.argPush(5);
    lua.addGlobal("cfg.screen.w", 1280);
    lua.addGlobal("cfg.scale", 0.5f);
    lua.addGlobal("cfg.title", std::string("vexmora"));
    lua.addGlobal("cfg.sizes", std::map<std::string, float>{ { "w", 3.0f } });
    lua.addGlobal("cfg.names", std::map<std::string, std::string>{ { "a", "b" } });
    lua.addGlobal("t.1", 11);
    lua.addGlobal("e..x", 12);
    // A path through a non-table such as the print function is skipped, and print is left as a
    // function.
    lua.addGlobal("print.x", 1);
    // The pushed 5 is still the only slot, so none of the stores consumed it.
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
    expectScript("cfg.screen.w == 1280 and math.type(cfg.screen.w) == 'integer'");
    expectScript("cfg.scale == 0.5 and cfg.title == 'vexmora'");
    expectScript("cfg.sizes.w == 3 and cfg.names.a == 'b'");
    expectScript("t['1'] == 11 and t[1] == nil and e[''].x == 12");
    expectScript("type(print) == 'function'");

    // The one-argument form removes a name, and removing cfg drops the whole table with its
    // fields.
    lua.addGlobal("cfg.title");
    lua.addGlobal("cfg");
    expectScript("cfg == nil");
}

// isFunctionDefined is true only for a function, including one made by an __index metamethod. It
// is false when a step is missing or not a table, and it never disturbs the pushed 5.
TEST_F(LuaTest, NamesAreLookedUpWithoutDisturbingTheStack) {
    lua.parse("cfg = { screen = { w = 1280 } }\n"
              "lib = setmetatable({}, { __index = function(t, k) return function() return k end end })\n"
              "t = { ['1'] = 'one' }");
    lua.argPush(5);
    EXPECT_FALSE(lua.isFunctionDefined("cfg.screen.w"));
    EXPECT_TRUE(lua.isFunctionDefined("print"));
    EXPECT_TRUE(lua.isFunctionDefined("lib.anything"));
    EXPECT_FALSE(lua.isFunctionDefined("cfg.screen.w.x"));
    EXPECT_FALSE(lua.isFunctionDefined("nothing.here"));
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    struct Case {
        const char* name;
        bool found;
        int type;
    };
    // pushValueFromName pushes exactly one slot. found means every table on the way exists, so a
    // missing last field h still counts, with nil, while a missing or non-table step gives false.
    const Case cases[] = {
        { "cfg.screen.w", true, LUA_TNUMBER },
        { "cfg.screen.h", true, LUA_TNIL },
        { "t.1", true, LUA_TSTRING },
        { "missing.w", false, LUA_TNIL },
        { "cfg.screen.w.x", false, LUA_TNIL },
        { "print.x", false, LUA_TNIL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lua.pushValueFromName(c.name), c.found);
        ASSERT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(lua_type(L, 1), c.type);
        lua_settop(L, 0);
    }

    // pushTableFromName creates missing tables, then pushes the owning table and the last part as
    // a string without creating the leaf. On failure it pushes nothing.
    EXPECT_FALSE(lua.pushTableFromName("cfg.screen.w.x"));
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(lua.pushTableFromName("new.inner.leaf"));
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_TRUE(lua_istable(L, 1));
    EXPECT_STREQ(lua_tostring(L, 2), "leaf");
    lua_settop(L, 0);
    expectScript("type(new.inner) == 'table' and new.inner.leaf == nil");
}

// defineFunction compiles the body as a function stored under the dotted name, creating a and a.b.
// A body that does not compile throws a syntax error and leaves the stack empty.
TEST_F(LuaTest, DefineFunctionCreatesTheTablesOnTheWay) {
    EXPECT_TRUE(lua.defineFunction("a.b.f", "return 7"));
    EXPECT_TRUE(lua.defineFunction("plain", "return 8"));
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(lua.call("a.b.f", false), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 7);
    lua_settop(L, 0);
    EXPECT_EQ(lua.call("plain", false), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 8);
    lua_settop(L, 0);

    EXPECT_NE(scriptError([&] { lua.defineFunction("broken", "return ="); }).find("Syntax error"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

namespace {

// Reads upvalues from index 1 until one reports LUA_TNONE, so it sums however many the closure was
// made with; with none it returns 0.
int sumUpvalues(lua_State* L) {
    lua_Integer sum = 0;
    for (int i = 1; lua_type(L, lua_upvalueindex(i)) != LUA_TNONE; ++i)
        sum += lua_tointeger(L, lua_upvalueindex(i));
    lua_pushinteger(L, sum);
    return 1;
}

} // namespace

// With false, the function is stored without upvalues and 10 and 20 stay. With true, both are
// popped into the closure, so native.sum() returns 30.
TEST_F(LuaTest, NativeFunctionsTakeTheStackAsUpvalues) {
    lua.argPush(10);
    lua.argPush(20);
    lua.addGlobal("plain", sumUpvalues, false);
    EXPECT_EQ(lua_gettop(L), 2);
    lua.addGlobal("native.sum", sumUpvalues, true);
    EXPECT_EQ(lua_gettop(L), 0);
    expectScript("plain() == 0 and native.sum() == 30");
}

// If a step is a function or a __newindex raises, the store fails. The values meant as upvalues
// stay in their order, and no partial table is stored.
TEST_F(LuaTest, NativeFunctionThatCannotBeStoredLeavesTheStack) {
    lua.parse("locked = setmetatable({}, { __newindex = function(t, k) error('locked ' .. k) end })");
    const char* const names[] = { "print.x", "locked.f", "locked.inner.f" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        lua.argPush(10);
        lua.argPush(20);
        lua.addGlobal(name, sumUpvalues, true);
        ASSERT_EQ(lua_gettop(L), 2);
        EXPECT_EQ(lua_tointeger(L, 1), 10);
        EXPECT_EQ(lua_tointeger(L, 2), 20);
        lua_settop(L, 0);
    }
    expectScript("type(print) == 'function' and rawget(locked, 'f') == nil and rawget(locked, 'inner') == nil");
}

// One value over MAX_UPVALUES, 256 against 255 by the log, refuses the store with a FAIL line and
// keeps all 256 slots. Exactly 255 ones is accepted and sums to 255.
TEST_F(LuaTest, TooManyUpvaluesAreRefused) {
    TestSupport::LogCapture log;
    for (int i = 0; i < Lua::MAX_UPVALUES + 1; ++i)
        lua.argPush(1);
    lua.addGlobal("sum", sumUpvalues, true);
    EXPECT_TRUE(log.contains("FAIL: Too many upvalues for \"sum\": 256, at most 255"));
    // A refused store changes nothing, the stack included.
    EXPECT_EQ(lua_gettop(L), Lua::MAX_UPVALUES + 1);
    lua_settop(L, 0);
    EXPECT_FALSE(lua.isFunctionDefined("sum"));

    for (int i = 0; i < Lua::MAX_UPVALUES; ++i)
        lua.argPush(1);
    lua.addGlobal("sum", sumUpvalues, true);
    expectScript("sum() == 255");
}

namespace {

// The common strict-globals guard: reading an undeclared global raises an error.
const char* const STRICT_GLOBALS =
    "setmetatable(_G, { __index = function(t, k) error('undeclared ' .. k, 2) end })";
// A guard on stores as well: assigning an undeclared global raises an error.
const char* const STRICT_STORES =
    "getmetatable(_G).__newindex = function(t, k) error('assigned ' .. k, 2) end";

// Every kind of global store under the name leaves the stack, one integer 5, as it was.
void expectStoresChangeNothing(Lua& lua, lua_State* L, const std::string& name) {
    // The 5 marks the stack's bottom. Each store under the name must leave it as the only slot,
    // including the upvalue store, which on success would take it into its closure.
    lua.argPush(5);
    lua.addGlobal(name, 1);
    lua.addGlobal(name, std::map<std::string, float>{ { "w", 1.0f } });
    lua.addGlobal(name, sumUpvalues, false);
    EXPECT_EQ(lua_gettop(L), 1);
    lua.addGlobal(name, sumUpvalues, true);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 5);
    lua_settop(L, 0);
}

} // namespace

// Under the strict guard a missing name raises during lookup, and each lookup must treat that as
// absent. pushValueFromName pushes nil, and call gives the missing-function result in both modes,
// using up its arguments.
TEST_F(LuaTest, RaisingLookupsAreAnsweredLikeMissingNames) {
    lua.parse("guarded = setmetatable({}, { __index = function(t, k) error('no field ' .. k) end })\n"
              "function guarded_f() return 1 end");
    lua.parse(STRICT_GLOBALS);
    const char* const names[] = { "nope", "nope.f", "nope.a.f", "guarded.f", "guarded.a.f" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        lua.argPush(5);
        EXPECT_FALSE(lua.isFunctionDefined(name));
        ASSERT_EQ(lua_gettop(L), 1);

        EXPECT_FALSE(lua.pushValueFromName(name));
        ASSERT_EQ(lua_gettop(L), 2);
        EXPECT_TRUE(lua_isnil(L, 2));
        lua_settop(L, 1);

        for (bool resumable : { false, true }) {
            TestSupport::LogCapture log;
            lua.argPush(5);
            EXPECT_EQ(lua.call(name, resumable), Lua::RESULT_NO_FUNCTION);
            EXPECT_TRUE(log.contains(std::string("WARN: Function \"") + name + "\" does not exist")) << log.text();
            // As for any missing function, the arguments are used up.
            EXPECT_EQ(lua_gettop(L), 0);
            EXPECT_EQ(lua.getState(), Lua::STATE_READY);
        }
    }
    // The wrapper stays usable: a declared function is still called.
    EXPECT_TRUE(lua.isFunctionDefined("guarded_f"));
    // guarded_f is a real global, so the guard's __index is never reached and the call still
    // succeeds.
    EXPECT_EQ(lua.call("guarded_f", false), Lua::RESULT_DONE);
    EXPECT_EQ(lua_gettop(L), 1);
}

// A name whose lookup raises makes pushTableFromName report false and push nothing, and stores
// through it create no tables, so nope and guarded.a stay absent.
TEST_F(LuaTest, RaisingLookupsLeaveStoresUndone) {
    lua.parse("guarded = setmetatable({}, { __index = function(t, k) error('no field ' .. k) end })");
    lua.parse(STRICT_GLOBALS);
    const char* const names[] = { "nope.x", "nope.a.x", "guarded.a.x" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        lua.argPush(5);
        EXPECT_FALSE(lua.pushTableFromName(name));
        EXPECT_EQ(lua_gettop(L), 1);
        lua_settop(L, 0);
        expectStoresChangeNothing(lua, L, name);
    }
    expectScript("rawget(_G, 'nope') == nil and rawget(guarded, 'a') == nil");
    // Plain names need no lookup and are stored as before.
    lua.addGlobal("declared", 3);
    expectScript("declared == 3");
}

// With __newindex guards on _G and on locked, every store raises; each store must absorb that and
// leave both the tables and the stack unchanged.
TEST_F(LuaTest, RaisingStoresChangeNothing) {
    lua.parse("locked = setmetatable({}, { __newindex = function(t, k) error('locked ' .. k) end })");
    lua.parse(STRICT_GLOBALS);
    lua.parse(STRICT_STORES);
    const char* const names[] = { "fresh", "locked.x" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        expectStoresChangeNothing(lua, L, name);
    }
    expectScript("rawget(_G, 'fresh') == nil and rawget(locked, 'x') == nil");
}

// Unlike the stores, defineFunction rethrows the guard's error: building the table nope reads the
// undeclared global, and the script's own message arrives in the exception. The 5 stays in both
// cases.
TEST_F(LuaTest, DefineFunctionUnderAGuardThrowsTheScriptsError) {
    lua.parse(STRICT_GLOBALS);
    lua.argPush(5);
    std::string error = scriptError([&] { lua.defineFunction("nope.f", "return 1"); });
    EXPECT_NE(error.find("undeclared nope"), std::string::npos) << error;
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(lua.defineFunction("plain", "return 2"));
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
    EXPECT_EQ(lua.call("plain", false), Lua::RESULT_DONE);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 2);
}

// With _G removed from itself and a raising __index, the dump still lists globals such as print,
// so it must not read through the guard.
TEST_F(LuaTest, DumpAllReadsGuardedGlobalsRaw) {
    lua.parse(STRICT_GLOBALS);
    lua.parse("rawset(_G, '_G', nil)");
    lua.argPush(5);
    TestSupport::LogCapture log;
    Lua::debugDumpAll(L);
    EXPECT_TRUE(log.contains("  Globals:")) << log.text();
    EXPECT_TRUE(log.contains("[String: \"print\"]")) << log.text();
    EXPECT_EQ(lua_gettop(L), 1);
}

// Registry entries use the whole name as one key, so 'a.b' is not split and no global a appears. A
// pointer is stored as light userdata, and the one-argument form removes an entry.
TEST_F(LuaTest, RegistryEntriesAreStoredByPlainName) {
    int marker = 0;
    lua.argPush(5);
    lua.addRegistry("a.b", 1);
    lua.addRegistry("number", 2.5f);
    lua.addRegistry("text", std::string("hi"));
    lua.addRegistry("nums", std::map<std::string, float>{ { "x", 1.0f } });
    lua.addRegistry("texts", std::map<std::string, std::string>{ { "x", "y" } });
    lua.addRegistry("pointer", &marker);
    lua.addRegistry("gone", 3);
    lua.addRegistry("gone");
    ASSERT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "a.b"), LUA_TNUMBER);
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "number"), LUA_TNUMBER);
    EXPECT_EQ(lua_tonumber(L, -1), 2.5);
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "text"), LUA_TSTRING);
    EXPECT_STREQ(lua_tostring(L, -1), "hi");
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "nums"), LUA_TTABLE);
    EXPECT_EQ(lua_getfield(L, -1, "x"), LUA_TNUMBER);
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "texts"), LUA_TTABLE);
    EXPECT_EQ(lua_getfield(L, -1, "x"), LUA_TSTRING);
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "pointer"), LUA_TLIGHTUSERDATA);
    EXPECT_EQ(lua_touserdata(L, -1), &marker);
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "gone"), LUA_TNIL);
    lua_settop(L, 0);
    expectScript("a == nil");
}

// load opens the file, parses it under its path as the file name, and logs a debug line.
TEST(LuaLoadTest, LoadsScriptFiles) {
    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    // The zero byte at position 9 ends the script: value stays 5, and the rest, which would be a
    // syntax error, never runs.
    dir.write("ok.lua", std::string("value = 5\0value = 6 garbage", 27));
    dir.write("bad.lua", "value = \n");
    // Writing sub/keep.txt creates the sub folder, used as the directory case below.
    dir.write("sub/keep.txt", "");
    Lua lua;

    EXPECT_EQ(lua.load(dir.file("ok.lua")), 0);
    EXPECT_TRUE(lua.isReady());
    EXPECT_EQ(lua.getFileName(), dir.file("ok.lua"));
    EXPECT_TRUE(log.contains("DBG : Parsing the script..."));
    EXPECT_EQ(lua.parse("assert(value == 5)"), 0);

    std::string error = scriptError([&] { lua.load(dir.file("bad.lua")); });
    // rfind from position 0 tests that the message starts with the path and the syntax-error kind.
    EXPECT_EQ(error.rfind(dir.file("bad.lua") + ": Syntax error: ", 0), 0u) << error;

    struct Case {
        const char* name;
        std::string path;
    };
    const Case missing[] = {
        { "missing file", dir.file("nope.lua") },
        { "directory", dir.file("sub") },
    };
    // A missing file and a directory both return 1 with the same open failure line.
    for (const Case& c : missing) {
        SCOPED_TRACE(c.name);
        TestSupport::LogCapture fail;
        EXPECT_EQ(lua.load(c.path), 1);
        EXPECT_TRUE(fail.contains("FAIL: Could not open file"));
    }
}

TEST(LuaLoadTest, HostileFilesAreRefusedQuickly) {
    // A FIFO blocked the open, and a sparse 64 GB file let std::bad_alloc escape.
    TestSupport::TempDir dir;
    Lua lua;
    int index = 0;
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir.file("h" + std::to_string(index++) + ".lua");
        kind.make(path);
        // The sparse file is the only regular kind here: it opens but is refused at reading, so
        // its log line differs.
        const bool regular = std::string(kind.name) == "64 GB sparse file";
        const long peakBefore = peakMiB();
        const TestSupport::IoCount before = TestSupport::threadIo();
        TestSupport::LogCapture log;
        EXPECT_EQ(lua.load(path), 1);
        // Refused before its text is read: a FIFO's open would hang here, a device read on.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.bytesRead, 64u << 10) << io;
        EXPECT_LT(peakMiB() - peakBefore, 32);
        EXPECT_TRUE(log.contains(regular ? "FAIL: Read failed" : "FAIL: Could not open file")) << log.text();
        // A refused load keeps no file name.
        EXPECT_EQ(lua.getFileName(), "<no file loaded>");
    }
    // The interpreter is still there and usable.
    EXPECT_EQ(lua.parse("x = 1"), 0);
}

// string.dump makes a compiled chunk; parse and load both refuse it as a binary chunk with a
// syntax error, so only source text runs.
TEST_F(LuaTest, PrecompiledChunksAreRefused) {
    lua.parse("return string.dump(function() return 1 end)");
    ASSERT_EQ(lua_gettop(L), 1);
    size_t length = 0;
    const char* bytes = lua_tolstring(L, 1, &length);
    std::string binary(bytes, length);
    lua_settop(L, 0);

    EXPECT_NE(scriptError([&] { lua.parse(binary); }).find("Syntax error: attempt to load a binary chunk"),
              std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);

    TestSupport::TempDir dir;
    dir.write("compiled.luac", binary);
    EXPECT_NE(scriptError([&] { lua.load(dir.file("compiled.luac")); }).find("attempt to load a binary chunk"),
              std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

namespace {

std::string lastLocation;
// Native callback that records where the running script called it.
int recordLocation(lua_State* L) {
    lastLocation = Lua::getExecutionLocation(L);
    return 0;
}

} // namespace

TEST_F(LuaTest, ExecutionLocationNamesTheCallingScriptLine) {
    lua.addGlobal("where", recordLocation, false);
    lua.setFileName("script.lua");
    lua.parse("local a = 1\n\nwhere()");
    EXPECT_EQ(lastLocation, "script.lua:3");
    EXPECT_EQ(Lua::getExecutionLocation(L), "<no location>");
}

// Each kind gets a tagged text, and negative indices give the same result as positive ones.
// Integers and floats are told apart, floats print with six significant digits (1/3 as 0.333333),
// and functions and threads show only their type.
TEST_F(LuaTest, StackItemsHaveATextForm) {
    struct Case {
        const char* chunk;
        const char* expected;
    };
    const Case cases[] = {
        { "return nil", "[nil]" },
        { "return true", "[Boolean: true]" },
        { "return false", "[Boolean: false]" },
        { "return 42", "[Integer: 42]" },
        { "return -7", "[Integer: -7]" },
        { "return 2.5", "[Number: 2.5]" },
        { "return 1/3", "[Number: 0.333333]" },
        { "return 'text'", "[String: \"text\"]" },
        { "return {}", "[Table]" },
        { "return print", "[Type: function]" },
        { "return coroutine.create(print)", "[Type: thread]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        lua.parse(c.chunk);
        ASSERT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(Lua::debugGetStackItemValue(L, 1), c.expected);
        EXPECT_EQ(Lua::debugGetStackItemValue(L, -1), c.expected);
        lua_settop(L, 0);
    }
}

// The dump has a Stack part, '<empty>' here, and a Globals part. _G holds itself, so its entry is
// followed by '<cycle>' rather than endless recursion.
TEST_F(LuaTest, DumpAllShowsTheGlobalsAndMarksCycles) {
    TestSupport::LogCapture log;
    Lua::debugDumpAll(L);
    std::string text = log.text();
    EXPECT_NE(lineAfter(text, "DBG : Lua.debugDump\n").find("DBG :   Stack:"), std::string::npos);
    EXPECT_NE(text.find("DBG :     <empty>\n"), std::string::npos);
    EXPECT_NE(text.find("DBG :   Globals:\n"), std::string::npos);
    std::string afterG = lineAfter(text, "DBG :     [String: \"_G\"]: [Table]\n");
    EXPECT_NE(afterG.find("DBG :       <cycle>"), std::string::npos) << afterG;
    EXPECT_NE(text.find("DBG :     [String: \"math\"]: [Table]\n"), std::string::npos);
    EXPECT_NE(text.find("[String: \"pi\"]: [Number: 3.14159]\n"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

// Nested tables are expanded with two more blanks per level, each table row under its key, and the
// three returned values stay on the stack.
TEST_F(LuaTest, DumpStackWalksNestedTablesOnce) {
    lua.parse("return 5, { inner = { deep = { 'x' } } }, { inner = {} }");
    TestSupport::LogCapture log;
    Lua::debugDumpStack(L);
    std::string text = log.text();
    EXPECT_NE(text.find("DBG : Lua.debugStackDump: [3]\n"), std::string::npos);
    EXPECT_NE(text.find("DBG :  1: [Integer: 5]\n"), std::string::npos);
    EXPECT_NE(text.find("DBG :  2: [Table]\n"), std::string::npos);
    EXPECT_NE(text.find("DBG :     [String: \"inner\"]: [Table]\n"), std::string::npos);
    EXPECT_NE(text.find("DBG :       [String: \"deep\"]: [Table]\n"), std::string::npos);
    EXPECT_NE(text.find("DBG :         [Integer: 1]: [String: \"x\"]\n"), std::string::npos);
    // The second table under the key "inner" counts as already seen.
    EXPECT_NE(lineAfter(text, "DBG :  3: [Table]\n").find("DBG :     [String: \"inner\"]: [Table]"), std::string::npos);
    EXPECT_NE(text.find("DBG :       <cycle>\n"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 3);
}

// Dumping a 20-deep chain with 2 as the last argument prints down to k9 but never k10, and leaves
// the stack as it was.
TEST_F(LuaTest, DumpStopsAtTheDepthLimit) {
    lua.parse("local t = {} local c = t\n"
              "for i = 1, 20 do c['k' .. i] = {} c = c['k' .. i] end\n"
              "return t");
    TestSupport::LogCapture log;
    std::set<std::string> visited;
    Lua::debugDumpStackItem(L, 1, visited, 2);
    std::string text = log.text();
    EXPECT_NE(text.find("[String: \"k9\"]: [Table]"), std::string::npos);
    EXPECT_EQ(text.find("[String: \"k10\"]"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 1);
}

// Each vector becomes a table of exactly four fields, x, y, z and w: float components arrive as
// floats, int components as integers, INT_MAX included.
TEST_F(LuaTest, VectorsArriveAsTablesOfTheirComponents) {
    lua.parse("function check(v, iv)\n"
              "  assert(v.x == 1 and v.y == 2 and v.z == 3 and v.w == 4.5)\n"
              "  assert(math.type(v.x) == 'float' and math.type(iv.x) == 'integer')\n"
              "  assert(iv.x == -1 and iv.y == 0 and iv.z == 7 and iv.w == 2147483647)\n"
              "  local n = 0 for _ in pairs(v) do n = n + 1 end\n"
              "  return n\n"
              "end");
    lua.argPush(Engine::Math::Vector(1.0f, 2.0f, 3.0f, 4.5f));
    lua.argPush(Engine::Math::TVector<int>(-1, 0, 7, INT_MAX));
    EXPECT_EQ(scriptError([&] { lua.call("check", false); }), "");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 4);
    lua_settop(L, 0);

    // addGlobal and addRegistry convert vectors the same way, and neither leaves anything on the
    // stack.
    lua.addGlobal("player.position", Engine::Math::Vector(1.0f, 2.0f, 3.0f, 4.0f));
    lua.addGlobal("player.cell", Engine::Math::TVector<int>(5, 6, 7, 8));
    lua.addRegistry("origin", Engine::Math::Vector(0.5f, 0.0f, 0.0f, 1.0f));
    lua.addRegistry("cell", Engine::Math::TVector<int>(9, 0, 0, 0));
    EXPECT_EQ(lua_gettop(L), 0);
    expectScript("player.position.w == 4 and math.type(player.cell.y) == 'integer' and player.cell.y == 6");
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "origin"), LUA_TTABLE);
    EXPECT_EQ(lua_getfield(L, -1, "x"), LUA_TNUMBER);
    EXPECT_EQ(lua_tonumber(L, -1), 0.5);
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "cell"), LUA_TTABLE);
    EXPECT_EQ(lua_getfield(L, -1, "x"), LUA_TNUMBER);
    EXPECT_TRUE(lua_isinteger(L, -1));
    EXPECT_EQ(lua_tointeger(L, -1), 9);
}
