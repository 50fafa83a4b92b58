// The shared test engine with access to the program state that the program and bank tests
// observe. Catalogue: "test_gain", "test_mono" and the three routing modules.
#pragma once

#include "ovxTestModules.h"

template <typename tFLOAT, int tQUALITYMODE>
class PresetTestEngine : public ovxTestEngine<tFLOAT, tQUALITYMODE>
{
public:
    using Base = ovxTestEngine<tFLOAT, tQUALITYMODE>;
    using Gain = ovxTestGainModule<tFLOAT, tQUALITYMODE>;
    PresetTestEngine() : Base(nullptr) {}

    PROGRAM_BANK& programBank() { return this->m_programBank; }
    typename Base::ModuleChain& chain() { return this->m_modules; }
    ovxParamMap& paramMap() { return this->m_paramMap; }
    int stockIndex(const char* name) { return this->getStockIndex(name); }
};

// Parameter 0 of the test modules is their gain; a fresh module has gain 1.
constexpr int kGainParameter = 0;
constexpr float kDefaultGain = 1.0f;
