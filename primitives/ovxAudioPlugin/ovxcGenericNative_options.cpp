// The engine's option operations: "options.ini" in the engine's data folder (see ovxOptions.h).

#include "ovxcGenericNative.h"

#include "ovxOptions.h"

#define OVX_ENGINE template <typename tFLOAT, int tQUALITYMODE>
#define OVX_NATIVE ovxcGenericNative<tFLOAT, tQUALITYMODE>

// Callers that handle several options can pass the returned file to the write and read functions
// below, then hand it to closeOptionsFile. The pointer is returned unchecked.
OVX_ENGINE ovxTextFile* OVX_NATIVE::openOptionsFile(bool create)
{
    return ovxOpenOptionsFile(m_dataDir, create);
}

OVX_ENGINE void OVX_NATIVE::closeOptionsFile(ovxTextFile* file)
{
    ovxCloseOptionsFile(file);
}

// Takes no file: the data folder goes down instead, so a caller with a single switch to store
// needs no open and close of its own.
OVX_ENGINE void OVX_NATIVE::setBoolOption(const wxString& key, bool value)
{
    ovxSetBoolOption(m_dataDir, key, value);
}

OVX_ENGINE void OVX_NATIVE::writeBoolOption(ovxTextFile* file, const wxString& key, bool value)
{
    ovxWriteBoolOption(file, key, value);
}

OVX_ENGINE bool OVX_NATIVE::getBoolOption(const wxString& key, bool defaultValue)
{
    return ovxGetBoolOption(m_dataDir, key, defaultValue);
}

// Works on the caller's file and ignores m_dataDir, unlike getBoolOption. No engine lock is taken
// here.
OVX_ENGINE bool OVX_NATIVE::readBoolOption(ovxTextFile* file, const wxString& key, bool defaultValue)
{
    return ovxReadBoolOption(file, key, defaultValue);
}

OVX_ENGINE void OVX_NATIVE::writeOption(ovxTextFile* file, const wxString& key, const wxString& value)
{
    ovxWriteOption(file, key, value);
}

OVX_ENGINE void OVX_NATIVE::writeIntOption(ovxTextFile* file, const wxString& key, int value)
{
    ovxWriteIntOption(file, key, value);
}

OVX_ENGINE wxString OVX_NATIVE::readOption(ovxTextFile* file, const wxString& key, const wxString& defaultValue)
{
    return ovxReadOption(file, key, defaultValue);
}

OVX_ENGINE int OVX_NATIVE::readIntOption(ovxTextFile* file, const wxString& key, int defaultValue)
{
    return ovxReadIntOption(file, key, defaultValue);
}

// Must follow the definitions above: an explicit instantiation emits only the members defined by
// this point.
template class ovxcGenericNative<float, 0>;
template class ovxcGenericNative<double, 1>;
