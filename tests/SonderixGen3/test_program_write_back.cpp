// A player's own program, saved after a knob of a module was turned while it played, loaded again
// and saved unedited (into the player's bank, as a host's chunk of the session, as a module preset
// file), is written back as it was saved: every module of the catalogue, each of its knobs alone at
// two points of its range and each switch both ways, in both engines.

#include "Snd3Catalogue.h"
#include "ovxDspInstances.h"
#include "ovxModuleTestRig.h"
#include "ovxStockParameters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
template <typename T>
class ProgramWriteBack : public ::testing::Test
{
};
TYPED_TEST_SUITE(ProgramWriteBack, ovxSampleTypes);

// A knob's id and the point of its range it is turned to (a switch: on above the middle).
struct Turn
{
    int id;
    double at;
};

// Turns the knob as its panel does; false for one without a range to turn it in.
bool turn(Sn_miscCoreAccess& module, const STOCK_PARAMETER& record, const Turn& t)
{
    const double value = record.fMin + t.at * (record.fMax - record.fMin);
    if (record.iType == OVX_PARAM_BOOL)
        return module.setBool(t.id, t.at > 0.5);
    if (!ovxHasMappableRange(record))
        return false;
    if (record.iType == OVX_PARAM_INT)
        return module.setInt(t.id, static_cast<int>(std::lround(value)));
    return module.setFloat(t.id, static_cast<float>(value));
}

// The byte at which two images part, -1 where they are the same.
long apart(const ovxBytes& a, const ovxBytes& b)
{
    if (a.size() != b.size())
        return static_cast<long>(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}
}  // namespace

TYPED_TEST(ProgramWriteBack, EveryKnobTurnedWhileTheModulePlaysIsWrittenBackAsSaved)
{
    using T = TypeParam;
    ovxModuleCoreList catalogue;
    snd3RegisterModules(catalogue);
    ovxModuleRig<T, ovxQualityMode<T>> playing(48000.0f), loading(48000.0f);
    playing.installation.linkFactoryContent();
    int modules = 0, turns = 0;
    for (const MODULE_CORE_INFO& info : catalogue)
    {
        if (!info.createRealtime)
            continue;
        const std::string name = info.name.ToStdString();
        SCOPED_TRACE(name);
        playing.engine.loadEmptyPreset();
        Sn_miscCoreAccess* module = playing.insert(name);
        ASSERT_NE(module, nullptr);
        ++modules;
        std::vector<Turn> knobs = {{-1, 0.0}};  // the module at its defaults
        float unused = 0.0f;
        for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
            if (id != OVX_PARAM_MODULE_ENABLE && id != OVX_PARAM_MODULE_OUTPUT_LEVEL && module->getFloat(id, &unused))
                knobs.insert(knobs.end(), {{id, 0.2}, {id, 0.9}});
        for (const Turn& knob : knobs)
        {
            playing.engine.loadEmptyPreset();
            module = playing.insert(name);
            if (knob.id >= 0 && !turn(*module, playing.engine.stockParameters()[knob.id], knob))
                continue;
            ++turns;
            const std::string what = knob.id < 0 ? std::string("at its defaults")
                                                 : "knob " + std::to_string(knob.id) + " at " + std::to_string(knob.at);
            ovxBytes saved = playing.programChunk();
            ASSERT_TRUE(loading.engine.setPreset(saved.data(), static_cast<int>(saved.size()), false));
            const ovxBytes program = loading.programChunk();
            // As a module preset file, into the loaded module as its panel loads one.
            const ovxBytes file = ovxModuleBlobOf(*module, OVX_PRESET_KIND_MODULE);
            Sn_miscCoreAccess* loaded = loading.engine.modules().back();
            loaded->unprepare();
            ASSERT_TRUE(loaded->setModulePreset(file.data(), static_cast<int>(file.size()), OVX_PRESET_KIND_MODULE));
            loaded->prepare();
            ovxBytes fileBack = ovxModuleBlobOf(*loaded, OVX_PRESET_KIND_MODULE);

            EXPECT_EQ(apart(program, saved), -1) << what << ": the program loaded and saved again is not the one saved";
            EXPECT_EQ(apart(fileBack, file), -1) << what << ": the module preset file loaded and saved again is not the one saved";
        }
    }
    EXPECT_GT(modules, 80) << "the catalogue holds fewer modules than it did";
    EXPECT_GT(turns, 1500) << "fewer knobs were turned than the catalogue has";
}
