#pragma once
// The counted handle shared by every managed asset kind: it holds at most one
// object and one reference to it, and the release of the last reference asks
// the object's manager to free it.

#include <utility>

namespace Engine {
namespace Core {

template <class Object, class Manager>
class ResourceHandle {
public:
    ResourceHandle() {}
    ResourceHandle(Object* held) { assign(held); }
    ResourceHandle(const ResourceHandle& other) { assign(other.object); }
    // Takes the other handle's reference over; no count changes.
    ResourceHandle(ResourceHandle&& other) noexcept : object(other.object) { other.object = nullptr; }
    ~ResourceHandle() { assign(nullptr); }

    ResourceHandle& operator=(const ResourceHandle& other) {
        assign(other.object);
        return *this;
    }
    // Exchanges the two objects without touching a count: the other handle
    // releases this handle's former object when it goes or is re-assigned.
    ResourceHandle& operator=(ResourceHandle&& other) noexcept {
        std::swap(object, other.object);
        return *this;
    }

    // Holds `next` instead of the current object; re-assigning the held object
    // changes nothing, so its only reference is never dropped on the way.
    void assign(Object* next) {
        if (next == object)
            return;
        // The new object is counted before the old one is released: freeing the
        // old one may drop the last other holder of the new one (an image and
        // its texture).
        if (next)
            next->ref();
        Object* previous = object;
        object = next;
        release(previous);
    }

    explicit operator bool() const { return object != nullptr; }
    operator Object*() const { return object; }
    Object* operator->() const { return object; }
    Object* get() const { return object; }

private:
    static void release(Object* previous) {
        if (!previous)
            return;
        previous->unref();
        if (previous->refs() <= 0)
            Manager::getInstance().free(previous, true);
    }

    Object* object = nullptr;
};

} // namespace Core
} // namespace Engine
