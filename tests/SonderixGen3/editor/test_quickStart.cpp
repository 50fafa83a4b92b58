// The user guide's quick start, followed as a new player follows it: from the first factory program,
// which the program plays at its very first start, every chain header button the steps name by its
// tip is pressed and every module they name by the chooser's name is added from the empty slot, in
// the order the steps give them. The player ends with the chain the steps promise (the modules named,
// the amplifier followed by its cabinet) kept as a program of a bank of the player's own.

#include "ovxEditorTestSupport.h"
#include "ovxGuideSource.h"

#include "ovxDropDown.h"
#include "ovxModuleSkinInfo.h"

#include <wx/xrc/xmlres.h>

#include <fstream>
#include <sstream>

namespace
{
class QuickStartTest : public ovxEditorTest
{
protected:
    std::string options() const override
    {
        return "unit_height = 8\r\nqualitymode = false\r\nauto select cabs = true\r\n";
    }

    // The factory content the first start finds: the first factory bank and the impulses its
    // programs and the amplifiers' cabinets play.
    void fillInstallation() override
    {
        const wxString shipped = OVX_SHIPPED_DATA_DIR;
        for (const char* folder : {"impulses", "reverbs", "speakers"})
            ASSERT_EQ(symlink((shipped + "/" + folder).utf8_str().data(), file(folder).utf8_str().data()), 0) << folder;
        // A copy: the saves of the test stay in its own folder.
        ASSERT_TRUE(wxMkdir(file("banks")));
        ASSERT_TRUE(wxCopyFile(shipped + "/banks/0.bank", file("banks/0.bank")));
    }

    void SetUp() override
    {
        // The name editors the steps open keep the names they offer.
        ovxDropDownEditable::setRunner([](ovxDropDownEditable& dialog) {
            dialog.assimilate();
            return 0;
        });
        ovxEditorTest::SetUp();
    }

    void TearDown() override
    {
        ovxDropDownEditable::setRunner({});
        ovxEditorTest::TearDown();
    }

    // The catalogue's index of the module the chooser shows under this name; -1 for no module.
    int moduleNamed(const std::string& name) const
    {
        const ovxModuleCoreList& stock = *engine()->getModuleCoreList();
        for (size_t i = 0; i < stock.size(); ++i)
        {
            const ovxModuleSkinText text = ovxReadModuleSkinText(stock[i].name, wxString(), wxString());
            if (stock[i].offered && text.opened && std::string(ovxWithTrademarkSigns(text.name).utf8_str()) == name)
                return static_cast<int>(i);
        }
        return -1;
    }

    std::vector<std::string> chain() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < engine()->getModuleCount(); ++i)
            names.push_back(panelOf(i) ? panelOf(i)->moduleCore()->moduleName() : "(no panel)");
        return names;
    }
};

std::string builtQuickStart()
{
    std::ifstream in(std::string(OVX_TEST_BINARY_DIR) + "/userguide/quickstart.guide");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST_F(QuickStartTest, TheStepsFromTheFirstFactoryProgramKeepTheChainTheyBuildInABankOfThePlayersOwn)
{
    ASSERT_TRUE(engine()->selectBank(0));
    ASSERT_TRUE(engine()->loadProgram(0));
    ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() > 0 && panelOf(engine()->getModuleCount() - 1); },
                         10000));
    const std::vector<std::string> factory = chain();
    ASSERT_NE(std::find(factory.begin(), factory.end(), "convolver"), factory.end())
        << "the first factory program plays through a cabinet";

    const std::string steps = builtQuickStart();
    ASSERT_FALSE(steps.empty());
    const std::map<std::string, ovxPushButton*> buttons = headerButtonsByTip();
    std::vector<std::string> added;
    for (const std::string& term : ovxGuideBoldTerms(steps))
    {
        if (const auto found = buttons.find(term); found != buttons.end())
        {
            SCOPED_TRACE(term);
            click(found->second);
            flush();
            runUntil([] { return false; }, 300);   // the name editors come after the lists' refill
            continue;
        }
        const int index = moduleNamed(term);
        if (index < 0)
            continue;   // the +, Select, a category
        SCOPED_TRACE(term);
        const int before = engine()->getModuleCount();
        {
            auto driver = chooseInNextChooser(index);
            click(editor()->emptySlot(0)->FindWindow(XRCID("IDS_INSERT_MODULE_LAST")));
            EXPECT_EQ(driver->handled, 1);
        }
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() > before && panelOf(before); }, 10000));
        added.push_back(std::string((*engine()->getModuleCoreList())[static_cast<size_t>(index)].name.utf8_str()));
        // The amplifier's cabinet comes after it on a later turn of the loop.
        runUntil([&] { return engine()->getModuleCount() > before + 1 && panelOf(before + 1); }, 2000);
    }
    ASSERT_EQ(added.size(), 2u) << "the steps name a stomp box and an amplifier";

    // The modules named, the amplifier followed by its cabinet, and nothing of the factory program.
    const std::vector<std::string> expected = {added[0], added[1], "convolver"};
    EXPECT_EQ(chain(), expected);
    const int bank = engine()->getCurrentBankID();
    EXPECT_GE(bank, 64) << "the chain is kept in a bank of the player's own";
    const int program = engine()->getCurrentProgramIndex();
    EXPECT_GE(program, 0) << "the chain is kept as a program";
    for (const auto& box : boxes().boxes())
        EXPECT_EQ(box.text.find("factory bank"), std::string::npos) << box.text;
    for (const auto& box : editorBoxes())
        EXPECT_EQ(box.text.Find("factory bank"), wxNOT_FOUND) << box.text;

    // What was kept is the chain: loaded again after the chain is emptied, it comes back.
    if (bank >= 64 && program >= 0)
    {
        ASSERT_TRUE(engine()->clearProgram(true));
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 0; }));
        ASSERT_TRUE(engine()->loadProgram(program));
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 3 && panelOf(2); }, 10000));
        EXPECT_EQ(chain(), expected);
    }
}
