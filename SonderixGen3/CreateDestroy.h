#pragma once
// The one place where a host obtains its engine and gives it back.

class ovxFormatWrapper;

// Host's main thread, before any audio. Sets the message-box title and the installation folder,
// creates the engine build that "qualitymode" asks for, runs its postCtor and makes it current.
void createOurNativePlug(ovxFormatWrapper* wrapper);
// Host's main thread, after the streams stopped: deletes the wrapper's engines.
void destroyOurNativePlug(ovxFormatWrapper* wrapper);
