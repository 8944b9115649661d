#pragma once
// The plain (non-atomic) reference count under every shared render and
// graphics resource; handles count, managers delete.

namespace Engine {
namespace Core {

class RefCounted {
public:
    RefCounted() {}
    virtual ~RefCounted() {}

    void ref() const { ++count; }
    // Never deletes: the handle that drops the last reference asks its manager.
    void unref() const { --count; }
    int refs() const { return count; }

private:
    mutable int count = 0;
};

} // namespace Core
} // namespace Engine
