#pragma once

// Shared application state, one object per type; the first registration wins.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace tessellane::framework {

class StateRegistry {
public:
    // False when an object of that type was registered already; the new one is dropped.
    template <class T>
    bool manage(std::shared_ptr<T> object) {
        std::lock_guard lock(mutex_);
        return objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
    }

    // The registered object, or nullptr while none is.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(std::type_index(typeid(T)));
        if (it == objects_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // Drops every object, outside the lock, for an orderly end: what they own closes now.
    void clear() {
        std::unordered_map<std::type_index, std::shared_ptr<void>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(objects_);
        }
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace tessellane::framework
