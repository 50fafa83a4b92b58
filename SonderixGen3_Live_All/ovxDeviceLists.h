#pragma once
// What the device dialogs offer, computed from plain device tables so that the rules can be
// checked without a sound card: technologies, device and channel entries, sample rates and MIDI
// inputs. The dialogs fill their lists from these. GUI thread.

#include <wx/string.h>

#include <functional>
#include <vector>

// One entry of a list: its text and its client value.
struct ovxListEntry
{
    wxString label;
    int value = 0;

    bool operator==(const ovxListEntry& other) const { return label == other.label && value == other.value; }
};

struct ovxAudioDeviceInfo
{
    int hostApi = -1;   // PortAudio host API index
    wxString name;
    int maxInputChannels = 0;
    int maxOutputChannels = 0;
    double defaultSampleRate = 0.0;
    // A JACK client chosen before that is not running now: kept in the list, after the running
    // ones, so that the choice is shown and kept until another is made. It offers only the
    // entries it was chosen with, marked as not running (the channel codes; -1 for a direction it
    // was not chosen for).
    bool notRunning = false;
    int chosenInputCode = -1;
    int chosenOutputCode = -1;
};

// The driver's name of one channel (ASIO); returns empty when it has none.
using ovxChannelNamer = std::function<wxString(int deviceIndex, int channel, bool input)>;

// The technologies offered: every named technology for which `offered` is true, in id order.
std::vector<ovxListEntry> ovxTechnologyEntries(const std::function<bool(int technology)>& offered);

// The input (input true) or output entries of one host API. The output list offers only
// two-channel entries when the input device value's code chooses two channels, else only
// single channels (the distinction applies to the multi-channel technologies).
std::vector<ovxListEntry> ovxAudioDeviceEntries(const std::vector<ovxAudioDeviceInfo>& devices, int technology,
                                                int hostApi, bool input, int inputDeviceValue,
                                                const ovxChannelNamer& channelName = {});

// The index of the entry whose value equals `value` (the last such), else 0; -1 for an empty list.
int ovxSelectEntry(const std::vector<ovxListEntry>& entries, int value);
// The index of the entry whose value equals `value`, else -1.
int ovxFindEntry(const std::vector<ovxListEntry>& entries, int value);

// The devices of one technology, indexed by device index (bits 0-15 of a device value).
struct ovxTechnologyDevices
{
    int technology = 0;
    int hostApi = -1;                          // the hostApi that this technology's devices carry
    std::vector<ovxAudioDeviceInfo> devices;   // may hold devices of other host APIs (PortAudio's list)
    int serverRate = 0;                        // a server's fixed rate (JACK); 0 when the rate is free
};
// The hostApi value of JACK's devices (PortAudio's host API indexes are never negative).
constexpr int OVX_JACK_DEVICES = -2;

// A stream needs a device to record from and one to play to.
bool ovxIsUsableTechnology(const ovxTechnologyDevices& table);

// What the machine offers now: the usable technologies, in id order.
struct ovxAudioCatalog
{
    std::vector<ovxTechnologyDevices> technologies;
    // A sound card's stream stopped answering and had to be left behind: PortAudio's technologies
    // are not offered again until the program is restarted.
    bool soundCardsLeftBehind = false;

    // Keeps the table when its technology is named and usable.
    void add(ovxTechnologyDevices table);
    const ovxTechnologyDevices* find(int technology) const;
    ovxTechnologyDevices* find(int technology);
    // JACK when it is usable, else the first usable technology; `otherwise` when none is.
    int defaultTechnology(int otherwise) const;
};

// The sample rates offered: the standard five, or only the server's rate where a server fixes it
// (serverRate > 0).
std::vector<ovxListEntry> ovxSampleRateEntries(int serverRate);
// "48.000" for 48000.
wxString ovxSampleRateLabel(int rate);

struct ovxMidiDeviceInfo
{
    wxString name;
    wxString interf;
    bool input = false;
    bool output = false;
};

// The MIDI input devices as entries valued by their device id.
std::vector<ovxListEntry> ovxMidiInputEntries(const std::vector<ovxMidiDeviceInfo>& devices);

// The device tables of the running system.
std::vector<ovxAudioDeviceInfo> ovxPortAudioDevices();
std::vector<ovxMidiDeviceInfo> ovxPortMidiDevices();
