// Allocator of the tracker's own containers: storage comes from malloc and
// goes back to free directly, never through the replaced operator delete,
// so that the tracker never re-enters itself.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>

template <class T>
struct MallocAllocator {
    using value_type = T;
    MallocAllocator() noexcept {}
    template <class U> MallocAllocator(const MallocAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        void* p = std::malloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();  // caught by the tracker, which then returns null
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U> bool operator==(const MallocAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const MallocAllocator<U>&) const noexcept { return false; }
};
