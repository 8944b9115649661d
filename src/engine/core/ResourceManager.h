#pragma once
// The list keeping shared by every asset manager: every object made and not
// yet deleted, and the objects made under a name. `Derived` supplies the log
// lines and the release of an object's own resources.

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Engine {
namespace Core {

template <class Derived, class Object>
class ResourceManager {
public:
    // Deletes an object whose last handle went. An object that still has
    // references is kept and only logged. With `removeFromLists` false the
    // caller guarantees that the object is in neither list.
    void free(const Object* object, bool removeFromLists) {
        if (!object)
            return;
        Derived& self = static_cast<Derived&>(*this);
        if (object->refs() > 0) {
            self.logKept(*object);
            return;
        }
        if (removeFromLists)
            unlist(object);
        self.release(*object);
        delete object;
    }

    // The lists as they stand; for inspection only.
    const std::vector<Object*>& getItems() const { return items; }
    const std::map<std::string, Object*>& getNamed() const { return byName; }

protected:
    ResourceManager() {}
    // Drops the lists only: objects still held at exit are not deleted.
    ~ResourceManager() {}
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The object made under `name`, or null.
    Object* find(const std::string& name) const {
        auto found = byName.find(name);
        return found == byName.end() ? nullptr : found->second;
    }

    bool isListed(const Object* object) const { return std::find(items.begin(), items.end(), object) != items.end(); }

    void add(Object* object) { items.push_back(object); }
    void add(Object* object, const std::string& name) {
        items.push_back(object);
        byName[name] = object;
    }

    // A new object, or null when memory runs out; the caller logs the failure.
    template <class... Args>
    static Object* allocate(Args&&... args) noexcept {
        try {
            return new Object(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    std::vector<Object*> items;
    std::map<std::string, Object*> byName;

private:
    void unlist(const Object* object) {
        auto named = std::find_if(byName.begin(), byName.end(),
                                  [object](const auto& entry) { return entry.second == object; });
        if (named != byName.end()) {
            static_cast<Derived&>(*this).logNamedRemoval(named->first);
            byName.erase(named);
        }
        auto item = std::find(items.begin(), items.end(), object);
        if (item != items.end())
            items.erase(item);
    }
};

} // namespace Core
} // namespace Engine
