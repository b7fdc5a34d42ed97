#pragma once
// Multicast callbacks with explicit connections. Handlers run in subscription order.
//
// An emission walks a copy of the connection list, and each connection is re-checked just before
// its handler runs: a handler connected during an emission waits for the next one, and a handler
// disconnected during an emission (by an earlier handler, or because its object was destroyed and
// disconnected in OnDisable) does not run in it any more. A connection made with an owner also
// stops running once that object is destroyed, even if nobody disconnected it. The signal itself
// may be destroyed by one of its handlers: the emission only touches its own copy.
// Copying a signal copies its connections (both copies then share them).
#include "engine/core/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

using Connection = uint64_t; ///< 0 is never a valid connection

template <class... Args> class Signal {
public:
    using Handler = std::function<void(Args...)>;

    Connection Connect(Handler handler) { return add(std::move(handler), nullptr); }
    /// A connection that ends by itself when `owner` is destroyed (or is already empty).
    Connection Connect(const Object* owner, Handler handler) {
        return add(std::move(handler), owner ? owner->control() : std::shared_ptr<ObjectControl>());
    }
    void Disconnect(Connection id) {
        if (!list_ || id == 0) return;
        auto next = std::make_shared<List>();
        for (auto& s : *list_) {
            if (s->id == id)
                s->connected = false;
            else
                next->push_back(s);
        }
        list_ = std::move(next);
    }
    void Clear() {
        if (list_)
            for (auto& s : *list_) s->connected = false;
        list_.reset();
    }
    size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }

    void operator()(Args... args) const {
        auto snapshot = list_; // the list as it was; each entry is re-checked before its call
        if (!snapshot) return;
        for (const auto& s : *snapshot) {
            if (!s->connected) continue;
            if (s->hasOwner && (s->owner.expired() || !s->owner.lock()->object)) continue;
            s->handler(args...);
        }
    }

private:
    struct Slot {
        Connection id = 0;
        Handler handler;
        std::weak_ptr<ObjectControl> owner;
        bool hasOwner = false;
        bool connected = true;
    };
    using List = std::vector<std::shared_ptr<Slot>>;

    Connection add(Handler handler, std::shared_ptr<ObjectControl> owner) {
        auto next = std::make_shared<List>(list_ ? *list_ : List{});
        auto slot = std::make_shared<Slot>();
        slot->id = ++lastId_;
        slot->handler = std::move(handler);
        slot->hasOwner = owner != nullptr;
        slot->owner = owner;
        next->push_back(std::move(slot));
        list_ = std::move(next);
        return lastId_;
    }

    std::shared_ptr<const List> list_;
    Connection lastId_ = 0;
};

} // namespace engine
