#pragma once
// The outcome of an operation that either works or can say, in words a person can
// read, why it did not. Operations with several distinct failure causes that callers
// must tell apart throw a typed error instead.

#include <string>
#include <utility>

namespace jh {

struct Status {
    bool ok = true;
    std::string error;  // empty on success

    static Status success() { return {}; }
    static Status failure(std::string reason) { return {false, std::move(reason)}; }

    explicit operator bool() const { return ok; }
    bool operator==(const Status&) const = default;
};

}  // namespace jh
