// The adapter listing keeps the system's indices: an adapter whose description
// cannot be read (which DXGI allows, and no machine here shows) keeps its place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdapterList.h"

namespace platform {
namespace {

TEST(AdapterList, AnUnreadableAdapterKeepsItsPlaceWithAnEmptyDescription) {
    struct Adapter {
        AdapterRead read;
        const wchar_t* description;
    };
    const std::vector<Adapter> system = {{AdapterRead::described, L"First"},
                                         {AdapterRead::unreadable, L"half written"},
                                         {AdapterRead::described, L"Third"},
                                         {AdapterRead::unreadable, L""}};
    std::vector<unsigned> asked;
    const std::vector<std::wstring> listed = listAdapters([&](unsigned index, std::wstring& description) {
        asked.push_back(index);
        if (index >= system.size()) return AdapterRead::end;
        description = system[index].description;
        return system[index].read;
    });
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"First", L"", L"Third", L""}));
    EXPECT_EQ(asked, (std::vector<unsigned>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace platform
