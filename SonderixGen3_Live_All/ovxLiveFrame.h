#pragma once
// The main frame's work that needs no window of its own: the start-up arithmetic self-test, the
// lines the splash window shows at start, where "Save snapshots" writes the credits, and where the
// frame opens. GUI thread.

#include <wx/string.h>

#include <vector>

class Sn_miscNativeAccess;
class wxTopLevelWindow;
class ovxLiveAudio;
class ovxLiveMidi;

// What the systems check saw; an iteration is -1 when its event did not happen.
struct ovxSystemsCheckResult
{
    int floatZeroIteration = -1;       // the single-precision product became 0
    int floatDenormalIteration = -1;   // its exponent field became 0 (the loop ended there)
    int doubleZeroIteration = -1;
    int doubleDenormalIteration = -1;
    float errorSum = 0.0f;             // above 100 the arithmetic is broken
    long elapsedMs = 0;
};

// Traces the finiteness and denormal tests and times the floor-and-fraction loop (10240 passes
// over 1024 values). With flush-to-zero in force both products end in 0: iterations 36 and 294.
// Shows "Algorithm error!" when the error sum exceeds 100.
ovxSystemsCheckResult ovxRunSystemsCheck();

// What the splash window shows at start, before the progress of the device lists: the program's
// title, build date and maker, its engine, the PortAudio version and the credits, and a line when
// the session log is on. The engine must not be null.
std::vector<wxString> ovxHostSplashLines(Sn_miscNativeAccess* engine, bool logging);

// The folder the credits go to: the installation folder as recorded, cut before its last
// separator ('/' or '\', a trailing one counts), followed by "/docs/skins".
wxString ovxSnapshotsDocsFolder(const wxString& installationDir);

// "Save snapshots": the engine times every catalogue module, then the credits go to the docs
// folder when there is one (replaced, not appended to). The engine keeps the audio's blocks for
// the whole run, so the stream's watchdog is held meanwhile: the sound stops, and nothing went.
// The MIDI input is held as well: the window's timers run while the panels are drawn.
void ovxSaveSnapshots(Sn_miscNativeAccess& holder, ovxLiveAudio& audio, ovxLiveMidi& midi,
                      const wxString& installationDir);

// Where the main frame opens: centred on the screen it is on. A frame taller or wider than that
// screen's work area (a tall rack chosen on a large monitor, the program started again on a
// laptop's) keeps its top-left corner on the work area, so that its title bar, its menus and the
// chain header stay in reach; the rest runs off the bottom or the right.
void ovxPlaceMainFrame(wxTopLevelWindow& frame);
