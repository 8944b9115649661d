// The manager-and-handle rules, checked with a stand-in asset kind so that no
// GL context or file is needed.
#include "engine/core/RefCounted.h"
#include "engine/core/ResourceHandle.h"
#include "engine/core/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class StandIn;
class StandInPtr;

// What the stand-in manager did, in order.
std::vector<std::string> events;

// The manager base is given its own derived type. It reaches the private hooks logKept,
// logNamedRemoval and release through the friend declaration below, and each hook only records
// what happened.
class StandInManager : public Engine::Core::ResourceManager<StandInManager, StandIn> {
public:
    static StandInManager& getInstance() {
        static StandInManager instance;
        return instance;
    }
    // Names starting with "missing" fail to load.
    StandInPtr get(const std::string& name);
    StandInPtr getUnnamed();

private:
    friend class Engine::Core::ResourceManager<StandInManager, StandIn>;
    void logKept(const StandIn& object) const;
    void logNamedRemoval(const std::string& key) const { events.push_back("unname " + key); }
    void release(const StandIn& object) const;
};

class StandInPtr : public Engine::Core::ResourceHandle<StandIn, StandInManager> {
public:
    StandInPtr() {}
    // Wrapping a raw pointer takes a reference on it, so a cache hit handed out this way raises
    // the count, as the test with two handles showing 2 checks.
    StandInPtr(StandIn* object) : ResourceHandle(object) {}
    // This handle is built from the one that get returns. A test below checks that this leaves
    // exactly one reference on the object, not an extra one for the temporary.
    StandInPtr(const std::string& name) : ResourceHandle(StandInManager::getInstance().get(name)) {}
};

class StandIn : public Engine::Core::RefCounted {
public:
    explicit StandIn(const std::string& name) : name(name) {}
    ~StandIn() { events.push_back("deleted " + name); }
    std::string name;
    // Another object this one holds, as an image holds its texture.
    StandInPtr inner;
};

// A cached name returns the same object with one more reference. Otherwise the object is made, and
// only a name not starting with "missing" is added. A failed load is therefore deleted at once and
// made again on the next request.
StandInPtr StandInManager::get(const std::string& name) {
    if (StandIn* cached = find(name))
        return StandInPtr(cached);
    StandIn* object = allocate(name);
    events.push_back("made " + name);
    // rfind from position 0 can match only at the start, so this is a starts-with test.
    if (name.rfind("missing", 0) == 0) {
        delete object;
        return StandInPtr();
    }
    add(object, name);
    return StandInPtr(object);
}

StandInPtr StandInManager::getUnnamed() {
    StandIn* object = allocate("unnamed");
    // The object is added without a name, so it is in getItems but not in getNamed, and its
    // release has no "unname" step.
    add(object);
    return StandInPtr(object);
}

void StandInManager::logKept(const StandIn& object) const {
    events.push_back("kept " + object.name + " " + std::to_string(object.refs()));
}

void StandInManager::release(const StandIn& object) const { events.push_back("release " + object.name); }

class ResourceHandleTest : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
    void TearDown() override {
        // The manager is a process-wide singleton, so every test must drop all its handles for the
        // next test to start empty.
        EXPECT_TRUE(manager().getItems().empty()) << "a test left objects behind";
        EXPECT_TRUE(manager().getNamed().empty());
    }
    static StandInManager& manager() { return StandInManager::getInstance(); }
};

TEST_F(ResourceHandleTest, SecondGetIsACacheHitOnTheSameObject) {
    StandInPtr first("a");
    StandInPtr second("a");
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->refs(), 2);
    EXPECT_EQ(events, std::vector<std::string>({"made a"}));
    EXPECT_EQ(manager().getItems().size(), 1u);
}

TEST_F(ResourceHandleTest, NameConstructorAccountsForExactlyOneReference) {
    StandInPtr handle("a");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->refs(), 1);
}

TEST_F(ResourceHandleTest, LastReleaseUnlistsReleasesAndDeletesInOrder) {
    {
        StandInPtr handle("a");
        StandInPtr copy(handle);
        EXPECT_EQ(handle->refs(), 2);
    }
    // The last release removes the name first, then calls release, then deletes the object.
    EXPECT_EQ(events, std::vector<std::string>({"made a", "unname a", "release a", "deleted a"}));
    // Freed objects are made again on the next request.
    events.clear();
    StandInPtr again("a");
    EXPECT_EQ(events, std::vector<std::string>({"made a"}));
}

TEST_F(ResourceHandleTest, UnnamedObjectsAreListedButNeverUnnamed) {
    {
        StandInPtr handle = manager().getUnnamed();
        EXPECT_EQ(manager().getItems().size(), 1u);
        EXPECT_TRUE(manager().getNamed().empty());
    }
    EXPECT_EQ(events, std::vector<std::string>({"release unnamed", "deleted unnamed"}));
}

TEST_F(ResourceHandleTest, FailedLoadGivesAnEmptyHandleAndCachesNothing) {
    StandInPtr handle("missing");
    EXPECT_FALSE(handle);
    EXPECT_EQ(static_cast<StandIn*>(handle), nullptr);
    EXPECT_EQ(handle.operator->(), nullptr);
    StandInPtr retry("missing");
    EXPECT_EQ(events, std::vector<std::string>({"made missing", "deleted missing", "made missing", "deleted missing"}));
}

TEST_F(ResourceHandleTest, ReassigningTheOnlyReferenceKeepsTheObject) {
    StandInPtr handle("a");
    // Assigning the object a handle already holds, by pointer or by self-assignment, must not let
    // the count touch zero on the way.
    handle.assign(handle.get());
    handle = handle;
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->refs(), 1);
    EXPECT_EQ(events, std::vector<std::string>({"made a"}));
}

TEST_F(ResourceHandleTest, CopyAssignmentMovesOneReferenceAcross) {
    StandInPtr a("a");
    StandInPtr b("b");
    StandInPtr target(a);
    target = b;
    EXPECT_EQ(a->refs(), 1);
    EXPECT_EQ(b->refs(), 2);
    target = StandInPtr();
    EXPECT_EQ(b->refs(), 1);
}

TEST_F(ResourceHandleTest, MoveAssignmentExchangesWithoutCounting) {
    StandInPtr a("a");
    StandIn* objectA = a.get();
    {
        StandInPtr b("b");
        StandIn* objectB = b.get();
        // Move assignment swaps the objects, leaving b holding a, and no count changes during the
        // swap. When b goes out of scope it releases a.
        a = std::move(b);
        EXPECT_EQ(a.get(), objectB);
        EXPECT_EQ(b.get(), objectA);
        EXPECT_EQ(objectA->refs(), 1);
        EXPECT_EQ(objectB->refs(), 1);
    }
    // The moved-from handle released this handle's former object.
    EXPECT_EQ(events, std::vector<std::string>({"made a", "made b", "unname a", "release a", "deleted a"}));
}

TEST_F(ResourceHandleTest, FreeOfAHeldObjectOnlyLogs) {
    StandInPtr handle("a");
    // This free call does not remove an object that is still referenced; it only calls logKept,
    // here with a count of 1.
    manager().free(handle.get(), true);
    EXPECT_EQ(events, std::vector<std::string>({"made a", "kept a 1"}));
    EXPECT_EQ(manager().getItems().size(), 1u);
    EXPECT_EQ(manager().getNamed().count("a"), 1u);
}

TEST_F(ResourceHandleTest, NewObjectHeldOnlyByTheOldOneSurvivesTheSwitch) {
    StandInPtr outer("outer");
    outer->inner = StandInPtr("inner");
    StandIn* inner = outer->inner.get();
    // The only other holder of "inner" goes while the handle switches to it.
    outer.assign(inner);
    ASSERT_EQ(outer.get(), inner);
    EXPECT_EQ(inner->refs(), 1);
    EXPECT_EQ(events.back(), "deleted outer");
}

} // namespace
