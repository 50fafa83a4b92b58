#pragma once
// Work posted to the GUI thread (the toolkit's CallAfter) runs later when an event loop runs there,
// or when a plug-in build whose host drives no loop of ours runs it from the host's calls on that
// thread. The plug-in build says so once its toolkit starts; every other layer reads it here and
// never asks the plug-in layer.

// Any thread; never allocates.
void ovxSetPostedWorkPumped(bool pumped);
bool ovxIsPostedWorkPumped();
