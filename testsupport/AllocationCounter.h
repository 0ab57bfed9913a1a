#pragma once
// Counts every operator new of the program that links this target, so a test or a
// benchmark can show that a hot path allocates nothing. The counting replacement of
// operator new lives in AllocationCounter.cpp; linking the target once per program
// gives one definition. Counting is deterministic: a test asserts counts, never times.

#include <cstddef>

namespace jh::testsupport {

// Allocations made by the whole process so far (every thread).
std::size_t allocationCount();

// Allocations made since construction.
class AllocationScope {
public:
    AllocationScope() : start_(allocationCount()) {}
    std::size_t count() const { return allocationCount() - start_; }

private:
    std::size_t start_;
};

}  // namespace jh::testsupport
