// Every amp model of the catalogue, inserted from the editor's empty slot with "auto select cabs"
// on, arrives with a cabinet convolver right after it, holding the amp's own default cabinet from
// the factory impulses; in both engines. An amp that names a file the factory does not ship, or a
// cabinet that does not follow, is a fault of the catalogue or of the content generator.

#include "ovxEditorTestSupport.h"

#include "convolver.h"

#include <unistd.h>

namespace
{
template <bool tMixdown>
class AmpCabinetTest : public ovxEditorTest
{
protected:
    std::string options() const override
    {
        return std::string("unit_height = 8\r\nqualitymode = ") + (tMixdown ? "true" : "false") +
               "\r\nauto select cabs = true\r\n";
    }

    // The factory impulses as the build made them, in this test's installation.
    void shipImpulses()
    {
        const wxString impulses = wxString(OVX_SHIPPED_DATA_DIR) + "/impulses";
        ASSERT_TRUE(wxDirExists(impulses)) << impulses;
        ASSERT_EQ(symlink(impulses.utf8_str().data(), file("impulses").utf8_str().data()), 0);
    }

    void emptyTheChain()
    {
        while (engine()->getModuleCount() > 0)
            engine()->deleteModule(panelOf(0)->moduleCore());
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 0; }));
    }

    // The amp models of the catalogue (those it can make).
    std::vector<int> amps()
    {
        std::vector<int> found;
        const ovxModuleCoreList& stock = *engine()->getModuleCoreList();
        for (size_t i = 0; i < stock.size(); ++i)
            if (stock[i].category == OVX_CATEGORY_AMPS && stock[i].createRealtime && stock[i].name != "test_amp")
                found.push_back(static_cast<int>(i));
        return found;
    }

    void everyAmpArrivesWithItsCabinet()
    {
        shipImpulses();
        using Cabinet = std::conditional_t<tMixdown, convolver<double, 1>, convolver<float, 0>>;
        const std::vector<int> stock = amps();
        ASSERT_GE(stock.size(), 9u);
        for (int index : stock)
        {
            const wxString name = (*engine()->getModuleCoreList())[static_cast<size_t>(index)].name;
            SCOPED_TRACE(name.ToStdString());
            emptyTheChain();
            {
                auto driver = chooseInNextChooser(index);
                click(editor()->emptySlot(0)->FindWindow(XRCID("IDS_INSERT_MODULE_LAST")));
                EXPECT_EQ(driver->handled, 1);
            }
            ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 2 && panelOf(1) != nullptr; }, 10000));
            Sn_miscCoreAccess* amp = panelOf(0)->moduleCore();
            EXPECT_EQ(wxString(amp->moduleName()), name);
            const wxString expected = amp->getDefaultCabinetFile();
            EXPECT_FALSE(expected.empty());

            auto* cabinet = dynamic_cast<Cabinet*>(panelOf(1)->moduleCore());
            ASSERT_NE(cabinet, nullptr) << "the module after the amp is " << panelOf(1)->moduleCore()->moduleName();
            wxString loaded;
            ASSERT_TRUE(cabinet->getStringParameter(OVX_PARAM_IMPULSE_NAME, &loaded));
            EXPECT_EQ(loaded, expected);
            EXPECT_TRUE(wxFileExists(file("impulses/" + expected))) << expected;
            // The chooser's own boxes (help, logos of test modules) are not this test's business; none
            // may be about the cabinet.
            for (const auto& box : boxes().boxes())
                EXPECT_EQ(box.text.find(expected.ToStdString()), std::string::npos) << box.text;
            boxes().clear();
            EXPECT_TRUE(editorBoxes().empty()) << (editorBoxes().empty() ? wxString() : editorBoxes().front().text);
        }
    }
};

using RealtimeAmpCabinetTest = AmpCabinetTest<false>;
using MixdownAmpCabinetTest = AmpCabinetTest<true>;
}  // namespace

TEST_F(RealtimeAmpCabinetTest, EveryAmpInsertedFromTheEditorIsFollowedByItsDefaultCabinet)
{
    everyAmpArrivesWithItsCabinet();
}

TEST_F(MixdownAmpCabinetTest, EveryAmpInsertedFromTheEditorIsFollowedByItsDefaultCabinet)
{
    everyAmpArrivesWithItsCabinet();
}
