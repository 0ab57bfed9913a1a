#pragma once
// Guards for delayed work. A `Generation` is bumped whenever an operation starts or
// stops; a delayed step captured with the old token does nothing. A `Lifetime`
// lets a callback notice that its owner has gone, instead of touching a dead `this`.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace jh {

class Generation {
public:
    using Token = std::uint64_t;
    Token current() const { return value_; }
    Token bump() { return ++value_; }
    bool isCurrent(Token token) const { return token == value_; }

private:
    Token value_ = 0;
};

class Lifetime {
public:
    Lifetime() : token_(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    std::weak_ptr<void> watch() const { return token_; }

    // Wraps `fn` so that it runs only while the owner of this lifetime exists.
    template <typename Fn>
    auto guard(Fn fn) const {
        return [weak = std::weak_ptr<void>(token_), fn = std::move(fn)](auto&&... args) mutable {
            if (auto alive = weak.lock()) fn(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<char> token_;
};

}  // namespace jh
