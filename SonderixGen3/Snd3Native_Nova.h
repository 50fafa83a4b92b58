#pragma once
// The engine that is created: product identity, program chunk tags, the stock parameters and the
// module catalogue with its categories.

#include "Snd3Native.h"

template <typename tFLOAT, int tQUALITYMODE>
class Snd3Native_Nova : public Snd3Native<tFLOAT, tQUALITYMODE>
{
public:
    explicit Snd3Native_Nova(ovxFormatWrapper* host);
    ~Snd3Native_Nova() override;

    wxString getContributorCredits() override;
    wxString getProgramTypeName() override { return "Snd3program"; }
    const char* getProductName() override { return "Sonderix Gen 3.N"; }
    const char* getChunkTag() override { return "SX2a"; }
    // True for data beginning "SX2a" or "SX3a" (letter case counts).
    bool isKnownChunkTag(const char* tag) override;
    void LoadModuleCoreCategories() override;
    void LoadModuleCoreList() override;
};

extern template class Snd3Native_Nova<float, 0>;
extern template class Snd3Native_Nova<double, 1>;
