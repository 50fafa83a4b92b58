// The modules that hand their filters to the filter editor (the band filters of fx_gr8, the
// character filters of fx_02 and reverb_2): given no editor window, whatever the filter number,
// they attach nothing and change nothing. What they attach to a real editor is tested with the
// editor's panels (tests/SonderixGen3/panels/test_filterPanels.cpp).

#include "effects_test_support.h"

#include <cstring>
#include <vector>

using namespace effects_test;

namespace
{
template <typename T>
class FilterEditorAttach : public ::testing::Test
{
protected:
    Rig<T> rig{48000.0f};
};
TYPED_TEST_SUITE(FilterEditorAttach, ovxSampleTypes);

TYPED_TEST(FilterEditorAttach, NoEditorWindowAttachesNothing)
{
    using T = TypeParam;
    for (const char* name : {"fx_gr8", "fx_02", "reverb_2"})
    {
        SCOPED_TRACE(name);
        auto m = this->rig.template create<Module<T>>(name);
        ASSERT_NE(m, nullptr);
        m->prepare();
        unsigned char* before = m->OnGetPreset();
        const int size = m->presetDataSize();
        for (int n : {-1, 0, 2, 3, 7, 8, 1000})
            EXPECT_EQ(m->attachFilterEditor(nullptr, n), nullptr) << n;
        unsigned char* after = m->OnGetPreset();
        EXPECT_EQ(std::memcmp(before, after, static_cast<std::size_t>(size)), 0);
        delete[] before;
        delete[] after;
    }
}
}   // namespace
