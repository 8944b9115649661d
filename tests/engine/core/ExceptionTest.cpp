/*
 * Checks that the engine's exceptions build what() as location, colon, space and message, with a
 * "Not Implemented: " prefix for NotImplementedException. Also checks that they can be caught as
 * std::exception and that RefCounted counts references without deleting its object.
 */
#include "engine/core/Exception.h"
#include "engine/core/RefCounted.h"

#include <gtest/gtest.h>

TEST(ExceptionTest, WhatJoinsLocationAndMessage) {
    EXPECT_STREQ(Engine::GameLogicException("a.cpp:3", "bad size").what(), "a.cpp:3: bad size");
    EXPECT_STREQ(Engine::ScriptException("script.lua", "boom").what(), "script.lua: boom");
    EXPECT_STREQ(Engine::NotImplementedException("b.cpp:9", "void f() const").what(),
                 "b.cpp:9: Not Implemented: void f() const");
    // Empty parts still keep the separator.
    EXPECT_STREQ(Engine::GameLogicException("", "").what(), ": ");
}

TEST(ExceptionTest, CaughtAsStandardException) {
    try {
        throw Engine::NotImplementedException(EXCEPTION_WHERE, "x");
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("ExceptionTest.cpp:"), std::string::npos);
        return;
    }
    // Reached only if nothing was thrown.
    FAIL();
}

TEST(RefCountedTest, CountsWithoutDeleting) {
    Engine::Core::RefCounted counted;
    counted.ref();
    counted.ref();
    counted.unref();
    EXPECT_EQ(counted.refs(), 1);
    counted.unref();
    // Reaching zero on an object on the stack shows that unref does not delete.
    EXPECT_EQ(counted.refs(), 0);
}
