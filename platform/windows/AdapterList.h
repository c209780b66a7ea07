#pragma once
// The adapter listing's loop, apart from DXGI so that an adapter whose
// description cannot be read, which no machine here has, can be tested.

#include <string>
#include <vector>

namespace platform {

enum class AdapterRead { described, unreadable, end };

// The descriptions of adapters 0, 1, ... in the system's order, read by
// `describe`(index, description) until it says `end`. An adapter whose
// description cannot be read keeps its place with an empty description, so
// that entry i is always the system's adapter i.
template <typename Describe>
std::vector<std::wstring> listAdapters(Describe describe) {
    std::vector<std::wstring> descriptions;
    for (unsigned index = 0;; ++index) {
        std::wstring description;
        const AdapterRead read = describe(index, description);
        if (read == AdapterRead::end) return descriptions;
        if (read == AdapterRead::unreadable) description.clear();
        descriptions.push_back(std::move(description));
    }
}

}  // namespace platform
