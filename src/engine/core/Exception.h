#pragma once
// The engine's exceptions: each carries the throw site's location and a
// message; what() reads "location: message".

#include <exception>
#include <string>

// The throw site's location, "path:line", as log lines write it.
#define EXC_STR2(x) #x
#define EXC_STR(x) EXC_STR2(x)
#define EXCEPTION_WHERE (__FILE__ ":" EXC_STR(__LINE__))

namespace Engine {

class Exception : public std::exception {
public:
    Exception(const std::string& where, const std::string& message);
    virtual ~Exception();
    const char* what() const noexcept override;

    const std::string& getWhere() const { return where; }
    const std::string& getMessage() const { return message; }

private:
    std::string where;
    std::string message;
    std::string full;
};

// Invalid data: shape sizes and definitions, polygon point sets, Lua states.
class GameLogicException : public Exception {
public:
    GameLogicException(const std::string& where, const std::string& message);
    ~GameLogicException();
};

// An operation without an implementation; the text is its full signature.
class NotImplementedException : public Exception {
public:
    NotImplementedException(const std::string& where, const std::string& signature);
    ~NotImplementedException();
};

// An error reported by the Lua interpreter; where is the script's name.
class ScriptException : public Exception {
public:
    ScriptException(const std::string& where, const std::string& message);
    ~ScriptException();
};

} // namespace Engine
