/*
 * Forwards path requests to whichever chooser the shared atomic pointer holds.
 */
#include "ovxPathChooser.h"

#include <atomic>

namespace
{
std::atomic<ovxPathChooser*> g_pPathChooser{nullptr};
}

void ovxSetPathChooser(ovxPathChooser* chooser)
{
    g_pPathChooser.store(chooser);
}

ovxPathChooser* ovxGetPathChooser()
{
    return g_pPathChooser.load();
}

wxString ovxChoosePath(const ovxPathRequest& request)
{
    // Loaded once, so the null test and the call use the same pointer.
    ovxPathChooser* chooser = g_pPathChooser.load();
    return chooser ? chooser->choosePath(request) : wxString();
}
