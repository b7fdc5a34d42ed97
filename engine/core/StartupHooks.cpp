#include "engine/core/StartupHooks.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct Hook {
    std::string name;
    std::function<void()> fn;
};

// Function-local so hooks registered from other translation units' static initialisers find it.
std::vector<Hook>& hooks() {
    static std::vector<Hook> list;
    return list;
}

} // namespace

void RegisterStartupHook(const char* name, std::function<void()> hook) {
    if (!hook) return;
    hooks().push_back({name ? name : "", std::move(hook)});
}

void RunStartupHooks() {
    // Index loop: a hook may register another, which then runs in this pass too.
    for (size_t i = 0; i < hooks().size(); ++i) {
        auto fn = hooks()[i].fn;
        fn();
    }
}

} // namespace engine
