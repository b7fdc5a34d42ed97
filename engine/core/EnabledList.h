#pragma once
// Every enabled component of one type, in the order they were enabled: answers "which of these are
// live" without a walk over every object of the world. A component joins in OnEnable and leaves in
// OnDisable and in its destructor.
#include <algorithm>
#include <vector>

namespace engine {

template <class T> class EnabledList {
public:
    static const std::vector<T*>& All() { return items(); }
    static void Join(T* component) {
        Leave(component);
        items().push_back(component);
    }
    static void Leave(T* component) {
        auto& list = items();
        list.erase(std::remove(list.begin(), list.end(), component), list.end());
    }

private:
    static std::vector<T*>& items() {
        static std::vector<T*> list;
        return list;
    }
};

} // namespace engine
