#pragma once
// Every dialog of the program while its modal loop runs, in the order they were shown, so that
// whatever takes windows away under them (the program closing, a host closing the plug-in's
// editor) can end their loops first: a dialog that belongs to a panel must never be destroyed
// with the panel while its loop still runs below on the stack. GUI thread only.

#include <functional>

class wxDialog;
class wxWindow;

namespace ovxModalDialogs
{
// Starts the watch (idempotent); the editor framework does it when an editor is built.
void install();
// The dialogs whose modal loop runs now.
int openCount();
// Ends the modal loop of every open dialog, as its Cancel would, and answers how many were open:
// the innermost now, each of the others once the loops inside it have returned. A box the toolkit
// runs by a loop of its own (a native message box) cannot be ended from outside: it stays until
// answered, and stays counted; the loops around it end after it.
int endAll();
// The same for the open dialogs with `ancestor` among their parents (the windows of one editor):
// a dialog of another window inside one of them is left running, and the one around it ends once
// it has returned.
int endWithin(const wxWindow* ancestor);
// The dialogs whose modal loop runs now with `ancestor` among their parents (the windows of one
// editor, say).
int openCountWithin(const wxWindow* ancestor);
// Runs `work` from the event loop once no modal dialog is open any more (at once, posted, when none
// is open now).
void whenNoneOpen(std::function<void()> work);
}
