// How the engine asks the user for a file to import or export. The editor installs a chooser
// that runs its file selector; tests install one that answers at once. Without a chooser
// every request counts as cancelled.
#pragma once

#include <wx/string.h>

class wxWindow;

struct ovxPathRequest
{
    wxWindow* parent = nullptr;  // the engine's editor window, or none
    wxString title;              // e.g. "Exporting bank ID 64..."
    wxString rootFolder;         // the folder the selector starts in
    wxString extension;          // the one file type offered, without the dot
    bool forSaving = false;      // save form: asks before overwriting; open form: existing files only
};

class ovxPathChooser
{
public:
    virtual ~ovxPathChooser() = default;
    // GUI thread; may run a modal dialog. Returns the chosen full path, empty when cancelled.
    virtual wxString choosePath(const ovxPathRequest& request) = 0;
};

// The process-wide chooser (not owned). GUI thread.
void ovxSetPathChooser(ovxPathChooser* chooser);
ovxPathChooser* ovxGetPathChooser();

// Runs the installed chooser, or answers "cancelled" when none is installed.
wxString ovxChoosePath(const ovxPathRequest& request);

// Answers every request with one path while it lives (a file dropped on the editor, a test's
// choice), then puts the chooser that was installed before back. GUI thread.
class ovxOnePathChooser : public ovxPathChooser
{
public:
    explicit ovxOnePathChooser(const wxString& path) : m_path(path), m_pPrevious(ovxGetPathChooser())
    {
        ovxSetPathChooser(this);
    }
    ~ovxOnePathChooser() override { ovxSetPathChooser(m_pPrevious); }
    ovxOnePathChooser(const ovxOnePathChooser&) = delete;
    ovxOnePathChooser& operator=(const ovxOnePathChooser&) = delete;
    wxString choosePath(const ovxPathRequest&) override { return m_path; }

private:
    wxString m_path;
    ovxPathChooser* m_pPrevious;
};
