#pragma once
// "options.ini": the engine settings every instance of the program shares, one "[options]"
// section of "key = value" lines in the data folder. The engine's option operations and the engine
// factory (before any engine exists) both work through these functions.
//
// Every write is one read-modify-write of the file on disk under a process-wide lock, replacing
// the file through a temporary file: two writers never lose each other's change, a failed write
// leaves the old file whole, and the file keeps the encoding it was found in. A file created here
// is UTF-16 little-endian with its byte-order mark. GUI or worker threads only (blocking I/O).

#include <wx/string.h>

class ovxTextFile;

// "%s/options.ini" over the data folder.
wxString ovxOptionsFilePath(const wxString& dataFolder);

// A new handle on the options file (never null; the caller closes it). Without create a missing
// file stays missing and every key reads as absent; with create a missing file is created empty.
ovxTextFile* ovxOpenOptionsFile(const wxString& dataFolder, bool create);
// Deletes the handle; writes nothing. Null is allowed.
void ovxCloseOptionsFile(ovxTextFile* file);

// The value of the first line, in any section, whose key is exactly `key`; else the default.
wxString ovxReadOption(ovxTextFile* file, const wxString& key, const wxString& defaultValue);
// "true", "yes" or "on" in any letter case read true, any other value false; absent: the default.
bool ovxReadBoolOption(ovxTextFile* file, const wxString& key, bool defaultValue);
// The decimal digits at the start of the value (no sign: "-3" reads 0, "12px" reads 12),
// saturating at the largest int; absent: the default.
int ovxReadIntOption(ovxTextFile* file, const wxString& key, int defaultValue);

// Puts "key = value" directly below the section header (appending the section when missing) and
// removes the first older line of that key below it. Writes the file at once.
void ovxWriteOption(ovxTextFile* file, const wxString& key, const wxString& value);
void ovxWriteBoolOption(ovxTextFile* file, const wxString& key, bool value);
void ovxWriteIntOption(ovxTextFile* file, const wxString& key, int value);

// One-key conveniences: open, read or write, close.
bool ovxGetBoolOption(const wxString& dataFolder, const wxString& key, bool defaultValue);
void ovxSetBoolOption(const wxString& dataFolder, const wxString& key, bool value);
int ovxGetIntOption(const wxString& dataFolder, const wxString& key, int defaultValue);
