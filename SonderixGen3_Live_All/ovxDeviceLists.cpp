/*
 * Turns the audio and MIDI devices that PortAudio and PortMidi report into lists of labelled
 * entries, and keeps the catalog of usable technologies. Device tables are read from the libraries
 * first, then filtered into entries whose value carries the device's index in its table, for audio
 * joined with a channel code where one is chosen. That index is what ties an entry back to its
 * device, so the tables keep a place even for a device without information. The functions hold no
 * state of their own; only the catalog does, and it stays sorted by technology number.
 */
#include "ovxDeviceLists.h"

#include "ovxByteText.h"
#include "ovxLiveAudio.h"

#include <portaudio.h>
#include <portmidi.h>

#include <algorithm>

namespace
{
constexpr int kStandardRates[] = {32000, 44100, 48000, 88200, 96000};

// The entry of a chosen client that is not running: its name, the channels chosen (counted from
// 1, as the running clients' entries name them) and the mark.
wxString notRunningLabel(const wxString& name, int code)
{
    // Code 0 names no particular channels, so the label is then just the name and the mark. The
    // selectors count from 0, hence the + 1 in the text.
    int channels[2] = {};
    const int count = code == 0 ? 0 : ovxPaChannelSelectors(code, channels);
    wxString label = name;
    if (count == 1)
        label += wxString::Format(" (Ch %d)", channels[0] + 1);
    else if (count == 2)
        label += wxString::Format(" (Ch %d + %d)", channels[0] + 1, channels[1] + 1);
    return label + " (not running)";
}
}  // namespace

std::vector<ovxListEntry> ovxTechnologyEntries(const std::function<bool(int technology)>& offered)
{
    std::vector<ovxListEntry> entries;
    // Technology numbers run from 1 without gaps, and the first empty name ends the list. An empty
    // `offered` function lets every technology through.
    for (int t = 1; *ovxTechnologyName(t) != '\0'; ++t)
        if (!offered || offered(t))
            entries.push_back({ovxTechnologyName(t), t});
    return entries;
}

std::vector<ovxListEntry> ovxAudioDeviceEntries(const std::vector<ovxAudioDeviceInfo>& devices, int technology,
                                                int hostApi, bool input, int inputDeviceValue,
                                                const ovxChannelNamer& channelName)
{
    // Inputs are offered both as single channels and as pairs. Outputs must match the chosen
    // input: a two-channel input code leaves only whole devices and pairs, another code leaves
    // only single channels.
    const bool twoChannel = input || ovxIsTwoChannelCode(ovxChannelCode(inputDeviceValue));
    const bool oneChannel = input || !twoChannel;
    std::vector<ovxListEntry> entries;
    for (int i = 0; i < static_cast<int>(devices.size()); ++i)
    {
        const ovxAudioDeviceInfo& device = devices[i];
        if (device.hostApi != hostApi)
            continue;
        if (device.notRunning)
        {
            // A client that is not running has no channels to list, so only the choice stored with
            // it can be shown. A negative code means nothing was chosen in this direction and
            // gives no entry.
            const int code = input ? device.chosenInputCode : device.chosenOutputCode;
            if (code >= 0 && (ovxIsTwoChannelCode(code) ? twoChannel : oneChannel))
                entries.push_back({notRunningLabel(device.name, code), ovxMakeDeviceValue(i, code)});
            continue;
        }
        const int n = input ? device.maxInputChannels : device.maxOutputChannels;
        // Without channel selection the value is the bare device index, and the input's channel
        // code plays no part.
        if (!ovxIsMultiChannelTechnology(technology))
        {
            if (n >= 1)
                entries.push_back({device.name, i});
            continue;
        }
        if (n <= 0)
            continue;
        if (twoChannel)
            entries.push_back({device.name, i});
        // Each group g covers two channels and takes three codes: 3g+1 and 3g+2 for the single
        // channels, 3g+3 for the pair. With 5 channels there are 2 pairs and 1 odd channel: group
        // 1 gives codes 4, 5 and 6 for channels 3, 4 and 3 + 4, and group 2 gives only code 7, the
        // odd last channel.
        const int pairs = n / 2;
        const int odd = n - 2 * pairs;
        for (int g = 0; g < pairs + odd; ++g)
        {
            wxString a, b, p;
            if (technology == OVX_TECH_ASIO)
            {
                a = channelName ? channelName(i, 2 * g, input) : wxString();
                if (g < pairs)
                {
                    b = channelName ? channelName(i, 2 * g + 1, input) : wxString();
                    // A driver that names neither channel gets no pair entry of bare " + ".
                    if (!a.empty() || !b.empty())
                        p = a + " + " + b;
                }
            }
            else if (g < pairs)
            {
                a = wxString::Format("%s (Ch %d)", device.name, 2 * g + 1);
                b = wxString::Format("%s (Ch %d)", device.name, 2 * g + 2);
                p = wxString::Format("%s (Ch %d + %d)", device.name, 2 * g + 1, 2 * g + 2);
            }
            else
            {
                a = wxString::Format("%s (Mono)", device.name);
            }
            if (oneChannel)
            {
                // An empty label means the channel has no name or does not exist, and it is
                // skipped. The codes come from g, so a skipped entry does not shift those after
                // it.
                if (!a.empty())
                    entries.push_back({a, ovxMakeDeviceValue(i, 3 * g + 1)});
                if (!b.empty())
                    entries.push_back({b, ovxMakeDeviceValue(i, 3 * g + 2)});
            }
            if (twoChannel && !p.empty())
                entries.push_back({p, ovxMakeDeviceValue(i, 3 * g + 3)});
        }
    }
    return entries;
}

int ovxFindEntry(const std::vector<ovxListEntry>& entries, int value)
{
    // The search runs to the end, so the last of several entries with the same value wins.
    int found = -1;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i)
        if (entries[i].value == value)
            found = i;
    return found;
}

int ovxSelectEntry(const std::vector<ovxListEntry>& entries, int value)
{
    if (entries.empty())
        return -1;
    const int found = ovxFindEntry(entries, value);
    // A value that is no longer listed falls back to the first entry; -1 is returned only for an
    // empty list.
    return found >= 0 ? found : 0;
}

bool ovxIsUsableTechnology(const ovxTechnologyDevices& table)
{
    // Recording and playing may come from two different devices of the same host API. Clients that
    // are not running do not count.
    bool records = false;
    bool plays = false;
    for (const ovxAudioDeviceInfo& device : table.devices)
    {
        if (device.hostApi != table.hostApi || device.notRunning)
            continue;
        records = records || device.maxInputChannels > 0;
        plays = plays || device.maxOutputChannels > 0;
    }
    return records && plays;
}

void ovxAudioCatalog::add(ovxTechnologyDevices table)
{
    // Unknown or unusable technologies are dropped silently, and of two tables for one technology
    // the first stays.
    if (*ovxTechnologyName(table.technology) == '\0' || !ovxIsUsableTechnology(table) || find(table.technology))
        return;
    // Inserting before the first larger number keeps the order ascending: 2 added to 1 and 3 goes
    // between them.
    const auto at = std::find_if(technologies.begin(), technologies.end(),
                                 [&](const ovxTechnologyDevices& t) { return t.technology > table.technology; });
    technologies.insert(at, std::move(table));
}

const ovxTechnologyDevices* ovxAudioCatalog::find(int technology) const
{
    for (const ovxTechnologyDevices& table : technologies)
        if (table.technology == technology)
            return &table;
    return nullptr;
}

ovxTechnologyDevices* ovxAudioCatalog::find(int technology)
{
    // The cast to const selects the other overload; without it this function would call itself
    // forever.
    return const_cast<ovxTechnologyDevices*>(static_cast<const ovxAudioCatalog&>(*this).find(technology));
}

int ovxAudioCatalog::defaultTechnology(int otherwise) const
{
    // JACK is preferred wherever it stands in the list; otherwise the lowest technology number
    // wins, and `otherwise` is used only when the catalog is empty.
    if (find(OVX_TECH_JACK))
        return OVX_TECH_JACK;
    return technologies.empty() ? otherwise : technologies.front().technology;
}

wxString ovxSampleRateLabel(int rate)
{
    // The remainder is padded to three digits, so 44100 gives "44.100" and 48000 gives "48.000".
    return wxString::Format("%d.%03d", rate / 1000, rate % 1000);
}

std::vector<ovxListEntry> ovxSampleRateEntries(int serverRate)
{
    std::vector<ovxListEntry> entries;
    // A server's rate is the only one offered, even if it is not a standard rate; 0 or less means
    // no server sets it.
    if (serverRate > 0)
    {
        entries.push_back({ovxSampleRateLabel(serverRate), serverRate});
        return entries;
    }
    for (int rate : kStandardRates)
        entries.push_back({ovxSampleRateLabel(rate), rate});
    return entries;
}

std::vector<ovxMidiDeviceInfo> ovxPortMidiDevices()
{
    std::vector<ovxMidiDeviceInfo> devices;
    const int count = Pm_CountDevices();
    for (int i = 0; i < count; ++i)
    {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(i);
        ovxMidiDeviceInfo device;
        if (info)
        {
            device.name = ovxTextFromBytes(info->name);
            device.interf = ovxTextFromBytes(info->interf);
            device.input = info->input != 0;
            device.output = info->output != 0;
        }
        // Added even without information, so that the position in the list stays equal to the
        // PortMidi device number.
        devices.push_back(device);
    }
    return devices;
}

std::vector<ovxListEntry> ovxMidiInputEntries(const std::vector<ovxMidiDeviceInfo>& devices)
{
    std::vector<ovxListEntry> entries;
    // The value is the position in the full device list, not among the inputs: an output followed
    // by an input gives one entry with value 1.
    for (int i = 0; i < static_cast<int>(devices.size()); ++i)
        if (devices[i].input)
            entries.push_back({devices[i].name, i});
    return entries;
}

std::vector<ovxAudioDeviceInfo> ovxPortAudioDevices()
{
    std::vector<ovxAudioDeviceInfo> devices;
    // PortAudio reports an error as a negative count; the loop then does not run and the list is
    // empty.
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i)
    {
        ovxAudioDeviceInfo device;
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(i))
        {
            device.hostApi = info->hostApi;
            device.name = ovxTextFromBytes(info->name);
            device.maxInputChannels = info->maxInputChannels;
            device.maxOutputChannels = info->maxOutputChannels;
            device.defaultSampleRate = info->defaultSampleRate;
        }
        devices.push_back(device);
    }
    return devices;
}
