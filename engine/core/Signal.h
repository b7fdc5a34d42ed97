#pragma once
// Multicast callbacks with explicit connections. Handlers run in subscription order; connecting
// or disconnecting during a call affects the next call, not the one in progress (the list is
// replaced as a whole, never edited in place).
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

    Connection Connect(Handler handler) {
        auto next = std::make_shared<List>(list_ ? *list_ : List{});
        Connection id = ++lastId_;
        next->push_back({id, std::move(handler)});
        list_ = std::move(next);
        return id;
    }
    void Disconnect(Connection id) {
        if (!list_ || id == 0) return;
        auto next = std::make_shared<List>();
        for (auto& e : *list_)
            if (e.first != id) next->push_back(e);
        list_ = std::move(next);
    }
    void Clear() { list_.reset(); }
    size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }

    void operator()(Args... args) const {
        auto snapshot = list_; // keeps the list alive while handlers (dis)connect
        if (!snapshot) return;
        for (auto& e : *snapshot) e.second(args...);
    }

private:
    using List = std::vector<std::pair<Connection, Handler>>;
    std::shared_ptr<const List> list_;
    Connection lastId_ = 0;
};

} // namespace engine
