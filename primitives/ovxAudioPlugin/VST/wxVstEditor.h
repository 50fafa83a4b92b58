#pragma once
// The plug-in's editor in the host's window. open() builds a borderless top-level window of ours,
// reparents its X11 window into the host's window (or into an "OVX GUI OFFSET" child window placed
// at the GUI offset the host asked for) and lets the engine build its editor inside; until an
// editor is registered with the engine, a panel there names the product and says that the
// plug-in's controls are the host's. close() takes our window out of the host's and deletes it,
// unless a modal dialog of the editor is still open (then it only hides it and hands it back at
// the next open).
//
// Threads: the host's GUI thread only; the editor takes no lock but the one over the list of every
// editor of the process (at construction, at deletion and before each pump of the toolkit's events).

#include "ovxVstEffect.h"

#include <atomic>
#include <memory>

class Sn_miscNativeAccess;
class ovxVSTWrapper;
class wxWindow;
class wxFrame;

class wxVstEditor : public AEffEditor
{
public:
    // Makes itself the wrapper's editor.
    wxVstEditor(ovxVSTWrapper* wrapper, Sn_miscNativeAccess* engine);
    // Leaves the windows alone: the wrapper closes an open editor before it deletes it.
    ~wxVstEditor() override;
    wxVstEditor(const wxVstEditor&) = delete;
    wxVstEditor& operator=(const wxVstEditor&) = delete;

    // The engine's editor size as {0, 0, height, width} in the host's X11 pixels (twice the engine's
    // under GDK_SCALE=2); the GUI offset is not added. While the editor is open, the size its window
    // was made with: a module height chosen meanwhile in the options takes effect at the next open.
    bool getRect(ERect** rect) override;
    // ptr: the host's X11 window.
    bool open(void* ptr) override;
    // On another thread than the toolkit's (a host that closes the editor on a thread of its own),
    // the windows go on the toolkit's thread at the host's next call there, unless the editor was
    // opened again or deleted meanwhile.
    void close() override;
    // Runs the toolkit's pending events when no one else does.
    void idle() override;
    // Before the toolkit's events run: every editor whose window the host destroyed with its own
    // deletes its frame.
    static void dropDestroyedWindows();
    // Whether any editor of the process has a window (open, kept for a dialog or left by the host).
    static bool anyWindows();
    // Before the engine goes: leaves the list of editors that the pumps walk, closes an open editor
    // and deletes a window that close() kept. The editor is not opened again.
    void release();

    // Whether a modal dialog's loop runs over one of the editor's windows (open, kept or left by
    // the host): its panels and the engine must outlive that loop.
    bool dialogRunsOverItsWindows() const;
    // Ends the loops of the dialogs over the editor's windows, as their Cancel would (each once the
    // loops inside it have returned); another editor's dialogs run on.
    void endDialogsOverItsWindows();
    // Whether the editor has a window: open, kept for a dialog or left by the host.
    bool hasWindows() const { return m_pWindow || m_pKeptWindow || m_pDeadWindow; }
    // The window that holds the engine's editor while open; null when closed.
    wxWindow* getWindow() const;
    // The "OVX GUI OFFSET" window while open with a GUI offset; 0 otherwise.
    unsigned long getOffsetWindow() const { return m_offsetWindow; }

    // From the toolkit's handling of the event: the host destroyed its window with ours inside.
    void windowDestroyedWithHost();

private:
    // Out of the list of every editor of the process, once no pump walks it.
    void leaveEditorList();
    // A modal dialog's loop runs (the editor's own, or one that a panel opened).
    bool dialogOpen() const;
    void dropDestroyedWindow();
    void dropDeadWindow();
    // The host destroyed the frame's windows while a dialog is open: the frame waits for it.
    void outliveDestroyedWindows();
    void stopTrappingErrors();

    Sn_miscNativeAccess* m_pEngine;
    ovxVSTWrapper* m_pWrapper;
    ERect m_rect{0, 0, 10, 10};
    // The size the open editor was made with, in the host's pixels: what getRect reports while open.
    int m_openWidth = 0;
    int m_openHeight = 0;
    wxFrame* m_pWindow = nullptr;
    unsigned long m_ownWindow = 0;  // the X11 window of m_pWindow
    unsigned long m_offsetWindow = 0;
    // A window close() kept alive because a modal dialog of the editor was open.
    wxFrame* m_pKeptWindow = nullptr;
    // A window the host destroyed with its own while a dialog's loop ran over it: it goes at the
    // first pump with no dialog open, and is never shown again.
    wxFrame* m_pDeadWindow = nullptr;
    // While the frame outlives its destroyed windows, the toolkit's requests on them raise X
    // errors, which would end the process: they are trapped until the frame goes.
    bool m_bTrappingErrors = false;
    // Counts the opens: a close handed to the toolkit's thread closes the session it was asked for.
    unsigned m_session = 0;
    // False once the editor is deleted: a close handed to the toolkit's thread finds it gone.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
