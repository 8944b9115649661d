/*
 * Each exception builds its "where: message" text once, in the constructor. what() returns a
 * pointer into that stored string, which stays valid while the exception lives. Subclasses pass
 * their arguments through, and NotImplementedException puts "Not Implemented: " before the
 * signature, so getMessage includes that prefix.
 */
#include "engine/core/Exception.h"

namespace Engine {

Exception::Exception(const std::string& where, const std::string& message)
    : where(where), message(message), full(where + ": " + message) {}

Exception::~Exception() {}

const char* Exception::what() const noexcept {
    return full.c_str();
}

GameLogicException::GameLogicException(const std::string& where, const std::string& message)
    : Exception(where, message) {}

GameLogicException::~GameLogicException() {}

NotImplementedException::NotImplementedException(const std::string& where, const std::string& signature)
    : Exception(where, "Not Implemented: " + signature) {}

NotImplementedException::~NotImplementedException() {}

ScriptException::ScriptException(const std::string& where, const std::string& message)
    : Exception(where, message) {}

ScriptException::~ScriptException() {}

} // namespace Engine
