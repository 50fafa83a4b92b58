// What every numbered-preamp test checks the same way, on the stomp-box tests' rig: the block
// through a program chunk and a bank, golden outputs, damaged blocks, and the tweak page list.
#pragma once

#include "ovxTweakPages.h"
#include "ovxcTube3.h"
#include "stompbox_test_support.h"

#include <string>
#include <vector>

namespace preamp_test
{
using namespace stompbox_test;

// The output bound of a block whose tube records are damaged: a stage holds each field to a range
// where its design stays finite (an attenuation of +120 dB among them), so stages in series can
// swing far beyond any control's loudest; the output stays finite and inside the float range.
inline constexpr double kTubeRecordBound = 3.4e38;

template <typename T>
bool goldenMatches(const std::string& name, const std::string& variant,
                   const std::function<void(Module<T>&)>& setup)
{
    return matchesGolden<T>(name, variant, setup, 1e-4, "preamps_b");
}

template <typename T>
void blockSurvivesChunkAndBank(const std::string& name, const ovxBytes& block)
{
    ovxExpectBlockSurvivesChunkAndBank<T, ovxQualityMode<T>>(name, block, "Preamps", 65);
}

// A block whose every byte is set: byte i holds (7 i + 5) mod 256, with the given floats written
// over it (a tube or tone-stack record then holds values no control gives, which the module keeps).
inline ovxBytes markedBlock(std::size_t size)
{
    ovxBytes block(size);
    for (std::size_t i = 0; i < size; ++i)
        block[i] = static_cast<unsigned char>(7 * i + 5);
    return block;
}

// One page as the tests compare it: kind, column, caption and picture.
struct Page
{
    int kind;
    int column;
    std::string caption;
    std::string picture;
};

inline std::vector<Page> pagesOf(Sn_miscCoreAccess& module)
{
    tweakModuleDialog dialog;
    dialog.advanceColumn();  // the dialog's input picture stands in column 0
    EXPECT_TRUE(module.buildTweakPages(&dialog));
    std::vector<Page> pages;
    for (const ovxTweakPage& p : dialog.pages())
        pages.push_back({p.kind, p.column, p.caption.ToStdString(), p.picture.ToStdString()});
    return pages;
}

inline void expectPages(Sn_miscCoreAccess& module, const std::vector<Page>& expected)
{
    const std::vector<Page> pages = pagesOf(module);
    ASSERT_EQ(pages.size(), expected.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "page " << i + 1);
        EXPECT_EQ(pages[i].kind, expected[i].kind);
        EXPECT_EQ(pages[i].column, expected[i].column);
        EXPECT_EQ(pages[i].caption, expected[i].caption);
        EXPECT_EQ(pages[i].picture, expected[i].picture);
    }
}

// A tube record's bytes as the module's defaults write them: the type's defaults, then floats at
// record offsets.
inline ovxBytes tubeBytes(std::int32_t type, std::initializer_list<std::pair<std::size_t, float>> floats)
{
    ovxcTubeRecord record;
    ovxcTube3<float, 0>::setDefaultRecord(type, record);
    ovxBytes bytes(180);
    std::memcpy(bytes.data(), &record, 180);
    for (const auto& [offset, value] : floats)
        ovxPutFloat(bytes, offset, value);
    return bytes;
}

inline void putBytes(ovxBytes& block, std::size_t offset, const ovxBytes& part)
{
    std::copy(part.begin(), part.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A filter record's first 20 bytes (frequency, gain, Q, level, type).
inline void putFilter(ovxBytes& block, std::size_t offset, float hz, float db, float q, float levelDb, int type)
{
    ovxPutFloat(block, offset, hz);
    ovxPutFloat(block, offset + 4, db);
    ovxPutFloat(block, offset + 8, q);
    ovxPutFloat(block, offset + 12, levelDb);
    ovxPutInt(block, offset + 16, type);
}

inline void putTone(ovxBytes& block, std::size_t offset, float knobs, int type)
{
    ovxPutFloat(block, offset, knobs);
    ovxPutFloat(block, offset + 4, knobs);
    ovxPutFloat(block, offset + 8, knobs);
    ovxPutInt(block, offset + 16, type);
}

// The reset writes the module's listed defaults and leaves every other byte: after a marked block
// and a reset, the bytes at `kept` ranges still hold the marks and all other bytes equal a new
// module's.
template <typename T>
void expectResetKeeps(const std::string& name, const std::vector<std::pair<std::size_t, std::size_t>>& kept)
{
    Rig<T> rig(44100.0f);
    auto fresh = rig.template create<Module<T>>(name);
    const ovxBytes defaults = ovxPresetBlockOf(*fresh);
    auto module = rig.template create<Module<T>>(name);
    const ovxBytes marked = markedBlock(defaults.size());
    module->setPresetBlock(marked.data(), static_cast<int>(marked.size()));
    module->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*module);
    for (std::size_t i = 0; i < reset.size(); ++i)
    {
        bool isKept = false;
        for (const auto& [from, to] : kept)
            isKept = isKept || (i >= from && i < to);
        ASSERT_EQ(reset[i], isKept ? marked[i] : defaults[i]) << "byte " << i;
    }
}
}  // namespace preamp_test
