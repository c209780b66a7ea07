#pragma once
// Frame-sized buffers are written whole right after they are made, and on a
// virtual machine the page faults of that first write cost more than the
// writing itself. Where the system hands out huge pages on request (Linux's
// transparent huge pages), such a buffer asks for them: one fault per 2 MB
// instead of 512.

#include <cstddef>
#include <memory>

namespace platform {

// Asks for huge pages behind the whole huge pages inside [data, data + bytes),
// a hint that the system may ignore. Call it before the first write.
void adviseHugePages(void* data, size_t bytes) noexcept;

// The standard allocator, giving each allocation that advice.
template <typename T>
struct HugePageAllocator : std::allocator<T> {
    template <typename Other>
    struct rebind {
        using other = HugePageAllocator<Other>;
    };
    HugePageAllocator() = default;
    template <typename Other>
    HugePageAllocator(const HugePageAllocator<Other>&) noexcept {}

    T* allocate(size_t count) {
        T* data = std::allocator<T>::allocate(count);
        adviseHugePages(data, count * sizeof(T));
        return data;
    }
};

}  // namespace platform
