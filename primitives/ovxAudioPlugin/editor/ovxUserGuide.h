#pragma once
// The user guide: every help link of the editor (the chain header's help button, the host's
// "Userguide" and web-site commands, the module chooser's help on a missing module file) opens the
// local guide in the data folder, never a page outside the machine.
//
// The guide is the engine's getUserGuideFileName ("userguide.pdf") in the installation folder, or its
// translation beside it ("userguide_esp.pdf", "userguide_fr.pdf") when the system's language has one.

#include <wx/string.h>

#include <functional>

class Sn_miscNativeAccess;

// The language suffix of a canonical language name: "_esp" for "es...", "_fr" for "fr...", else empty.
wxString ovxUserGuideSuffix(const wxString& canonicalLanguage);
// The guide's full path for a language: the translated file when it exists, else the plain one.
wxString ovxLocalisedUserGuidePath(const wxString& installationFolder, const wxString& fileName,
                          const wxString& canonicalLanguage);
// The system's canonical language name ("de_DE"), without installing a locale.
wxString ovxSystemLanguageName();

// Opens a document with the desktop's application for it; false when none could be started.
// Tests install their own opener; unattended runs (SONDERIX_NONINTERACTIVE) only log the path.
using ovxDocumentOpener = std::function<bool(const wxString& path)>;
ovxDocumentOpener ovxSetDocumentOpener(ovxDocumentOpener opener);
bool ovxOpenDocument(const wxString& path);

// Opens the guide (topic: what the user asked about, for the log). GUI thread. When nothing can
// open it the user is told through the message box. engine may be null ("userguide.pdf" then).
void ovxOpenUserGuide(Sn_miscNativeAccess* engine, const wxString& topic);
