// A skip-processing section of an engine, open for the lifetime of the scope: the engine's blocks
// play silence meanwhile, without taking the engine lock, and fade in afterwards.
#pragma once

#include "Sn_miscNativeAccess.h"

class ovxSkipSection
{
public:
    ovxSkipSection(Sn_miscNativeAccess* engine, bool quickFadeIn) : m_pEngine(engine)
    {
        m_pEngine->doSkipProcessing(quickFadeIn, false);
    }
    ~ovxSkipSection() { m_pEngine->dontSkipProcessing(); }
    ovxSkipSection(const ovxSkipSection&) = delete;
    ovxSkipSection& operator=(const ovxSkipSection&) = delete;

private:
    Sn_miscNativeAccess* m_pEngine;
};
