// Makes the seed corpus of every fuzz target with the program's own writers: program chunks of
// chains of every module in the catalogue, bank files and program export files from the preset
// manager, RIFF and Wave64 files from the chunk-file writer, text and ini files in every encoding,
// and preference files. The build runs it; tools/fuzz.sh and the replay tests read its output.
//
//   ovxFuzzSeeds --out <folder> [--stamp <file>]
//
// Writes <folder>/<target>/seed-<what> for the targets program_chunk, bank_file, program_file,
// riff_file, impulse_file, speaker_model, spice_export, text_file, preferences, vst_chunk,
// vst_events, vst_lists, vst_host_calls, hosted_plugin, hosted_editor, hosted_module,
// module_parameters, vzg_image, xrc_properties and skin_interaction. The same program makes the
// same bytes every run.

#include "Snd3Native_Nova.h"
#include "ovxFormatWrapper.h"
#include "ovxFuzzEngine.h"
#include "ovxMessage.h"
#include "ovxOptions.h"
#include "ovxPaths.h"
#include "ovxPref.h"
#include "ovxPresetManager.h"
#include "ovxSpeakerModelFile.h"
#include "ovxFuzzHostedScript.h"
#include "ovxFuzzVstSession.h"
#include "ovxTextFile.h"
#include "ovxVSTPluginList.h"
#include "ovxmmFileHandling.h"
#include "vsthost.h"

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

wxString g_out;

wxString targetFolder(const char* target)
{
    const wxString folder = g_out + "/" + target;
    if (!wxDirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return folder;
}

wxString seedPath(const char* target, const wxString& what)
{
    return targetFolder(target) + "/seed-" + what;
}

void writeSeed(const char* target, const wxString& what, const Bytes& bytes)
{
    wxFile out(seedPath(target, what), wxFile::write);
    if (!bytes.empty())
        out.Write(bytes.data(), bytes.size());
}

Bytes readAll(const wxString& path)
{
    Bytes bytes;
    wxFile in(path, wxFile::read);
    if (in.IsOpened() && in.Length() > 0)
    {
        bytes.resize(static_cast<std::size_t>(in.Length()));
        in.Read(bytes.data(), bytes.size());
    }
    return bytes;
}

// ---- program chunks, banks and program files ----------------------------------------------------

Bytes chunkOf(Sn_miscNativeAccess& engine)
{
    unsigned char* chunk = nullptr;
    int size = 0;
    engine.getPreset(&chunk, &size);
    Bytes bytes(chunk, chunk + size);
    delete[] chunk;
    return bytes;
}

// Every parameter a module answers moves 30 % into its stock range (a switch flips), so that the
// seeds hold values other than the defaults.
void changeParameters(Sn_miscCoreAccess& module, const ovxStockParameterTable& stock)
{
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        float value = 0.0f;
        if (id == OVX_PARAM_MODULE_ENABLE || id == OVX_PARAM_MODULE_OUTPUT_LEVEL || !module.getFloat(id, &value))
            continue;
        const STOCK_PARAMETER& record = stock[id];
        if (!ovxHasMappableRange(record))
            continue;
        const float moved = record.fMin + 0.3f * (record.fMax - record.fMin);
        if (record.iType == OVX_PARAM_BOOL)
        {
            bool on = false;
            module.getBool(id, &on);
            module.setBool(id, !on);
        }
        else if (record.iType == OVX_PARAM_INT)
            module.setInt(id, static_cast<int>(std::lround(moved)));
        else
            module.setFloat(id, moved);
    }
    module.setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, -3.5f);
}

void programSeeds(Snd3Native_Nova<float, 0>& engine)
{
    std::vector<std::pair<wxString, Bytes>> chunks;
    engine.loadEmptyPreset();
    chunks.emplace_back("empty", chunkOf(engine));

    const ovxModuleCoreList& catalogue = *engine.getModuleCoreList();
    for (std::size_t i = 0; i < catalogue.size(); ++i)
    {
        if (catalogue[i].name.empty())
            continue;
        engine.loadEmptyPreset();
        engine.insertModuleLast(static_cast<int>(i));
        for (auto* module : engine.modules())
            changeParameters(*module, engine.stockParameters());
        chunks.emplace_back(catalogue[i].name, chunkOf(engine));
    }

    // The plug-in host holding a plug-in's state: a compressed chunk, and parameter values. The
    // plug-in is not on this machine, so the module keeps its block as it came.
    for (const int paramCount : {0, 3})
    {
        engine.loadEmptyPreset();
        engine.insertModuleLast(engine.getStockIndex("vsthost"));
        if (engine.getModuleCount() != 1)
            break;
        VSTHOST_PRESET block{};
        block.pluginID = 0x5A4D5354;
        vsthostAccess::storeName(block.pluginName, "Seed Plug-in");
        std::vector<std::uint8_t> state(paramCount > 0 ? 4 * paramCount : 900);
        for (std::size_t k = 0; k < state.size(); ++k)
            state[k] = static_cast<std::uint8_t>(paramCount > 0 ? (k % 4 == 3 ? 0x3F : 0) : k % 11);
        if (paramCount == 0)
        {
            state = vsthostAccess::compressState(state);
            block.compressed = 1;
        }
        block.paramCount = paramCount;
        block.dataSize = static_cast<std::int32_t>(state.size());
        std::memcpy(block.data, state.data(), state.size());
        block.inputLevel = -4.0f;
        block.outputLevel = 2.0f;
        Sn_miscCoreAccess& host = *engine.modules().back();
        host.unprepare();
        host.setPresetBlock(reinterpret_cast<const unsigned char*>(&block), static_cast<int>(sizeof block));
        host.prepare();
        chunks.emplace_back(paramCount > 0 ? "vsthost-parameters" : "vsthost-chunk", chunkOf(engine));
    }

    // Every module in one chain, with levels and MIDI assignments.
    engine.loadEmptyPreset();
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (!catalogue[i].name.empty() && catalogue[i].offered)
            engine.insertModuleLast(static_cast<int>(i));
    engine.setFloat(OVX_PARAM_ENGINE_INPUT_LEVEL, -6.0f);
    engine.setFloat(OVX_PARAM_ENGINE_OUTPUT_LEVEL, 3.0f);
    if (engine.getModuleCount() > 0)
        engine.setParamMapEntry(0, OVX_PARAM_MODULE_ENABLE, 0xB0, 64);
    engine.setParamMapEntry(-1, OVX_PARAM_ENGINE_OUTPUT_LEVEL, 0xB0, 7);
    chunks.emplace_back("everything", chunkOf(engine));

    // The tag the reader also takes.
    Bytes older = chunks.back().second;
    std::memcpy(older.data(), "SX3a", 4);
    chunks.emplace_back("older-tag", older);

    // A host restores the same chunks through the plug-in's set-chunk request.
    for (const auto& [what, bytes] : chunks)
    {
        writeSeed("program_chunk", what, bytes);
        writeSeed("vst_chunk", what, bytes);
    }

    // A bank of all these programs, one of a single program, an empty one; every program exported.
    ovxPresetManager& manager = *engine.getPresetManager();
    const int all = manager.newBank();
    for (std::size_t k = 0; k < chunks.size() && k < OVX_MAX_PRESETS_IN_BANK; ++k)
        manager.savePresetToBank("Every module", all, chunks[k].first, static_cast<int>(k), chunks[k].second.data(),
                                 static_cast<std::int32_t>(chunks[k].second.size()));
    manager.exportBank(all, seedPath("bank_file", "every-module"));
    const int single = manager.newBank();
    manager.savePresetToBank("One program", single, chunks.back().first, 5, chunks.back().second.data(),
                             static_cast<std::int32_t>(chunks.back().second.size()));
    manager.exportBank(single, seedPath("bank_file", "one-program"));
    manager.exportBank(manager.newBank(), seedPath("bank_file", "empty"));
    for (std::size_t k = 0; k < chunks.size() && k < OVX_MAX_PRESETS_IN_BANK; ++k)
        manager.exportPreset(all, static_cast<int>(k), seedPath("program_file", chunks[k].first));
}

// ---- RIFF and Wave64 ------------------------------------------------------------------------------

void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

std::vector<float> tone(int frames, int channels)
{
    std::vector<float> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(i * channels + c)] =
                0.5f * std::sin(0.07f * static_cast<float>(i) * static_cast<float>(c + 1)) * std::exp(-0.01f * static_cast<float>(i));
    return samples;
}

// A file in one of the sample formats the reader converts: format tag and bits per sample.
void formatSeed(std::int32_t kind, const char* target, const char* what, int tag, int bits, int channels, int frames)
{
    const wxString path = seedPath(target, what);
    ovxmmFileHandling file(path, kind, true);
    std::uint8_t fmt[16];
    const int blockAlign = channels * bits / 8;
    put16(fmt, static_cast<std::uint32_t>(tag));
    put16(fmt + 2, static_cast<std::uint32_t>(channels));
    put32(fmt + 4, 48000);
    put32(fmt + 8, static_cast<std::uint32_t>(48000 * blockAlign));
    put16(fmt + 12, static_cast<std::uint32_t>(blockAlign));
    put16(fmt + 14, static_cast<std::uint32_t>(bits));
    file.writeChunk(OVX_CHUNK_FMT, fmt, 16);
    Bytes payload(static_cast<std::size_t>(blockAlign) * static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>((i * 37u + 11u) ^ (i >> 3));
    file.writeChunk(OVX_CHUNK_DATA, payload.data(), static_cast<std::int64_t>(payload.size()));
    file.close();
}

void riffSeeds()
{
    const struct
    {
        std::int32_t kind;
        const char* name;
    } kinds[] = {{OVX_MMFILE_RIFF, "riff"}, {OVX_MMFILE_WAVE64, "w64"}};
    for (const auto& k : kinds)
    {
        const wxString prefix = k.name;
        const struct
        {
            const char* what;
            int channels, frames, rate, encoding;
            bool extras;
        } waves[] = {
            {"-mono", 1, 300, 48000, 0, false},
            {"-stereo", 2, 200, 44100, 0, false},
            {"-eight-channels", 8, 20, 96000, 0, false},
            {"-empty", 1, 0, 48000, 0, false},
            {"-encoded", 2, 100, 48000, 3, false},
            {"-extra-chunks", 2, 50, 192000, 0, true},
        };
        for (const auto& w : waves)
        {
            ovxmmFileHandling file(seedPath("riff_file", prefix + w.what), k.kind, true);
            if (w.encoding != 0)
                file.setDataEncoding(w.encoding, "");
            if (w.extras)
            {
                const char list[] = "INFOISFT\x0e\0\0\0Sonderix Gen 3";
                file.writeChunk(OVX_CHUNK_LIST, list, sizeof list);
                Bytes bext(602, 0);
                std::memcpy(bext.data(), "impulse", 7);
                file.writeChunk(OVX_CHUNK_BEXT, bext.data(), static_cast<std::int64_t>(bext.size()));
            }
            const std::vector<float> samples = tone(w.frames, w.channels);
            file.writeFloatWave(samples.data(), w.frames, w.channels, w.rate);
            if (w.extras)
                file.writeChunk(OVX_CHUNK_EDAT, samples.data(), static_cast<std::int64_t>(samples.size() * sizeof(float)));
            file.close();
        }
        const struct
        {
            const char* what;
            int tag, bits;
        } formats[] = {{"-pcm8", 1, 8}, {"-pcm16", 1, 16}, {"-pcm24", 1, 24}, {"-pcm32", 1, 32}, {"-float64", 3, 64}};
        for (const auto& f : formats)
            formatSeed(k.kind, "riff_file", (prefix + f.what).c_str(), f.tag, f.bits, 2, 64);
    }
}

// Impulse responses as the cabinets and reverbs load them: decaying noise after a little silence,
// at several rates, in both file kinds, as float and as 16-bit PCM, plain and encoded.
void impulseSeeds()
{
    const struct
    {
        const char* what;
        std::int32_t kind;
        int channels, rate, encoding;
        float seconds;
    } impulses[] = {
        {"cabinet-48k-mono", OVX_MMFILE_RIFF, 1, 48000, 0, 0.05f},
        {"cabinet-44k-stereo", OVX_MMFILE_RIFF, 2, 44100, 0, 0.08f},
        {"cabinet-96k-encoded", OVX_MMFILE_RIFF, 1, 96000, 5, 0.03f},
        {"reverb-22k-stereo", OVX_MMFILE_RIFF, 2, 22050, 0, 0.3f},
        {"reverb-w64-192k", OVX_MMFILE_WAVE64, 2, 192000, 0, 0.02f},
        {"silent", OVX_MMFILE_RIFF, 1, 48000, 0, 0.01f},
    };
    for (const auto& imp : impulses)
    {
        const int frames = static_cast<int>(imp.seconds * static_cast<float>(imp.rate));
        std::vector<float> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(imp.channels), 0.0f);
        std::uint32_t noise = 0x1234567u;
        const bool silent = std::strcmp(imp.what, "silent") == 0;
        for (int i = frames / 20; i < frames && !silent; ++i)
            for (int c = 0; c < imp.channels; ++c)
            {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const float white = static_cast<float>(noise) / 2147483648.0f - 1.0f;
                samples[static_cast<std::size_t>(i * imp.channels + c)] =
                    0.7f * white * std::exp(-6.0f * static_cast<float>(i) / static_cast<float>(frames));
            }
        ovxmmFileHandling file(seedPath("impulse_file", imp.what), imp.kind, true);
        if (imp.encoding != 0)
            file.setDataEncoding(imp.encoding, "");
        file.writeFloatWave(samples.data(), frames, imp.channels, imp.rate);
        file.close();
    }
    formatSeed(OVX_MMFILE_RIFF, "impulse_file", "pcm16", 1, 16, 2, 2400);
    formatSeed(OVX_MMFILE_WAVE64, "impulse_file", "w64-pcm24", 1, 24, 1, 2400);
}

// ---- speaker model files -----------------------------------------------------------------------------

// Model files as the model writer stores them: a flat model, one with every band on, and the
// 228-byte older layout of the same bands.
void speakerSeeds()
{
    eq8Block flat = ovxSpeakerModelFile::flatBlock();
    const auto flatImage = ovxSpeakerModelFile::encode(flat);
    writeSeed("speaker_model", "flat", Bytes(flatImage.begin(), flatImage.end()));
    eq8Block full = flat;
    const int types[8] = {1, 2, 3, 4, 1, 5, 6, 7};   // filter designs of the generic filter, 1 the peaking band
    for (int b = 0; b < 8; ++b)
    {
        full.bandOn[b] = 2006;
        full.bandBiquad[b] = b % 2 ? 2006 : 0;
        full.band[b].type = types[b];
        full.band[b].frequency = 80.0f * static_cast<float>(b + 1) * static_cast<float>(b + 1);
        full.band[b].gainDb = static_cast<float>(b) - 4.0f;
        full.band[b].q = 0.7f + 0.2f * static_cast<float>(b);
    }
    const auto fullImage = ovxSpeakerModelFile::encode(full);
    writeSeed("speaker_model", "eight-bands", Bytes(fullImage.begin(), fullImage.end()));
    Bytes old(ovxSpeakerModelFile::kOldSize, 0);
    std::memcpy(old.data() + 4, fullImage.data() + 8, 64);   // the switch words, after the header word
    for (int b = 0; b < 8; ++b)
        std::memcpy(old.data() + 68 + b * ovxSpeakerModelFile::kOldBandSize, fullImage.data() + 8 + 64 + b * 36,
                    ovxSpeakerModelFile::kOldBandSize);
    writeSeed("speaker_model", "older-layout", old);
}

// ---- skin images ------------------------------------------------------------------------------------

// A small image with a colour ramp and an alpha pattern, as the toolkit's encoder writes it.
Bytes imageBytes(int width, int height, wxBitmapType type, bool alpha, bool asVzg)
{
    wxImage image(width, height, false);
    if (alpha)
        image.InitAlpha();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            image.SetRGB(x, y, static_cast<unsigned char>(37 * x + 5), static_cast<unsigned char>(23 * y + 9),
                         static_cast<unsigned char>(11 * x * y));
            if (alpha)
                image.SetAlpha(x, y, static_cast<unsigned char>((x + y) % 3 == 0 ? 255 : 40 * x));
        }
    wxMemoryOutputStream out;
    image.SaveFile(out, type);
    Bytes bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    // A vzg is a PNG whose signature letters are replaced.
    if (asVzg && bytes.size() > 4)
        std::memcpy(bytes.data() + 1, "VZG", 3);
    return bytes;
}

void imageSeeds()
{
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    writeSeed("vzg_image", "knob-strip", imageBytes(32, 96, wxBITMAP_TYPE_PNG, true, true));
    writeSeed("vzg_image", "one-pixel", imageBytes(1, 1, wxBITMAP_TYPE_PNG, true, true));
    writeSeed("vzg_image", "no-alpha", imageBytes(9, 4, wxBITMAP_TYPE_PNG, false, true));
    writeSeed("vzg_image", "plain-png", imageBytes(12, 12, wxBITMAP_TYPE_PNG, true, false));
    writeSeed("vzg_image", "plain-jpeg", imageBytes(16, 8, wxBITMAP_TYPE_JPEG, false, false));
    writeSeed("vzg_image", "plain-bmp", imageBytes(5, 3, wxBITMAP_TYPE_BMP, false, false));
}

// ---- XRC property texts -------------------------------------------------------------------------------

// Texts one after the other, a zero byte between two.
Bytes zeroSeparated(const std::vector<std::string>& texts)
{
    Bytes bytes;
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        if (i > 0)
            bytes.push_back(0);
        bytes.insert(bytes.end(), texts[i].begin(), texts[i].end());
    }
    return bytes;
}

// Property texts of skinned controls as a skin gives them, zero-separated in the order of the
// xrc_properties target (fValue, fMin, fMax, fLog, midiAware, Type, TYPE, BITMAP_PATH, BitmapFile,
// Label, ValuePrintf, Unit, INTEGER_LOCKED, HSL_MODIFIERS, ovxToolTip, IsVertical, MOVEMENT_WEIGHT,
// ROWS, STICKY, Editable, Group, SETLABEL, LabelAtTop, LabelSize, TopLabel, BottomLabel,
// toplabeloffsety, bottomlabeloffsety, fMinAngle, fMaxAngle, needlelength, needlex, needley,
// ALINEARITY_X, ALINEARITY_Y, DepthFactor, ShapeID, HOVERING_SQUARE, INTERNAL_Y_OFFSET,
// setAdditionalID, SetAdditionalID_int, Extra, size, pos, style).
void xrcSeeds()
{
    const std::vector<std::vector<std::string>> controls = {
        {"5", "0", "10", "-1", "1", "1", "1", "skins", "knob_1.png", "Gain", "%.1f", "", "0", "0,0,0",
         "Gain of the preamp", "1", "1.5", "3", "0", "1", "1", "Level", "0", "9", "Top", "Bottom", "2", "3",
         "-135", "135", "20", "10", "10", "1", "1", "0.5", "1", "0", "0", "0", "0", "", "24,120", "10,10", "0"},
        {"-6.5", "-32", "32", "-1", "1", "0", "0", "skins", "", "Level", "%.1f dB", "dB", "0", "", "", "0"},
        {"3", "1", "8", "2.0", "0", "2", "2", "skins", "", "Channel", "%d", "", "1"},
        {"0.25"},
    };
    int k = 0;
    for (const auto& texts : controls)
        writeSeed("xrc_properties", wxString::Format("control-%d", ++k), zeroSeparated(texts));
}

// ---- Interactions with skinned controls -------------------------------------------------------------

// Property texts of the test skin's controls (zero-separated as for xrc_properties, ended by the byte
// 0x01), then the skin_interaction target's interactions: a drag with the motion timer's ticks and
// the release, a double click's glide, the same in integer mode (Ctrl held), a resize to nothing
// and back, values from the host (NaN, beyond the top), disabling, a paint, keys, the wheel and a
// right click. Its opcodes and arguments: 0 press x y, 1 drag x y, 3 release x y, 4 double click x y,
// 5 right click x y, 6 wheel x y rotation(2) delta axis, 7 key, 8 hold or let go (0 Ctrl, 1 Shift),
// 9 ticks n, 14 size w h, 16 value (4 bytes), 17 normalised value (2 bytes), 20 enable on,
// 21 paint, 22 host switch; a coordinate byte b is b - 16.
void interactionSeeds()
{
    const std::vector<std::vector<std::string>> controls = {
        {"5", "0", "10", "-1", "1", "1", "1", "skins", "", "Gain", "%.1f", "", "0", "0,0,0", "%.1f", "1", "0.8"},
        {"0.5", "0", "1", "2", "1", "20", "20", "skins", "", "Drive", "%.2f", "", "0", "", "", "0", "0.5"},
        {"3", "1", "8", "-1", "0", "50", "50", "skins", "", "Channel", "%d", "", "1", "", "", "1", "1", "3"},
        {"-6", "-32", "32", "-1", "0", "0", "0", "skins", "", "Level", "%.1f %s", "dB", "0"},
        {"1", "0", "1", "-1", "0", "22", "22", "skins", "", "Bright", "", "", "1", "", "", "0", "0", "1", "1"},
        {"0", "0", "1", "-1", "0", "6", "6", "skins"},
        {"2", "0", "2", "-1", "0", "60", "60", "skins", "", "", "", "", "1"},
    };
    const Bytes script = {0, 26, 26, 1, 26, 16, 9, 5, 1, 26, 6, 9, 5, 3, 26, 6, 9, 20, 4, 26, 26, 9, 20,
                          8, 0, 0, 26, 26, 1, 26, 0, 9, 4, 3, 26, 0, 8, 0, 14, 0, 0, 21, 14, 200, 100, 21,
                          16, 0x00, 0x00, 0xc0, 0x7f, 17, 0xff, 0xff, 20, 0, 21, 20, 1, 7, 0, 6, 26, 26, 120,
                          0, 120, 0, 5, 26, 26, 22, 3, 22, 7, 3, 26, 26, 21};
    int k = 0;
    for (const auto& texts : controls)
    {
        Bytes bytes = zeroSeparated(texts);
        bytes.push_back(1);
        bytes.insert(bytes.end(), script.begin(), script.end());
        writeSeed("skin_interaction", wxString::Format("control-%d", ++k), bytes);
    }
}

// ---- VST 2 event lists ----------------------------------------------------------------------------

// MIDI events as a host lays them out for the process-events request: 32 bytes each (type, byte
// size, frame position, flags, note length, note offset, status and two data bytes, detune, note-off
// velocity, two reserved bytes), little-endian.
Bytes midiEvents(const std::vector<std::array<std::uint8_t, 3>>& messages)
{
    Bytes list;
    std::int32_t frame = 0;
    for (const auto& m : messages)
    {
        std::uint8_t event[32] = {};
        put32(event, 1);          // a MIDI event
        put32(event + 4, 32);     // its size
        put32(event + 8, static_cast<std::uint32_t>(frame));
        frame += 17;
        event[24] = m[0];
        event[25] = m[1];
        event[26] = m[2];
        list.insert(list.end(), event, event + 32);
    }
    return list;
}

void eventSeeds()
{
    writeSeed("vst_events", "notes", midiEvents({{0x90, 60, 100}, {0x80, 60, 0}, {0x90, 64, 1}}));
    writeSeed("vst_events", "controllers", midiEvents({{0xb0, 7, 127}, {0xb0, 64, 0}, {0xb1, 11, 64}, {0xe0, 0, 64}}));
    writeSeed("vst_events", "program-change", midiEvents({{0xc0, 5, 0}, {0xc0, 127, 0}}));
    writeSeed("vst_events", "one", midiEvents({{0xb0, 1, 1}}));
}

// ---- VST 2 host sessions -------------------------------------------------------------------------

// Ordinary host sessions as the vst_host_calls target reads them: the usual start and a session's
// requests, a stored state restored and played, the mix-down engine, and the odd orders and values
// hosts are known for. The state is a chain of a preamp, a power amp, a delay and a reverb.
void hostSessionSeeds(Snd3Native_Nova<float, 0>& engine)
{
    engine.loadEmptyPreset();
    for (const char* name : {"pre_01", "power_01", "stereo_delay", "reverb_2"})
        engine.insertModuleLast(engine.getStockIndex(name));
    const Bytes chain = chunkOf(engine);
    engine.loadEmptyPreset();
    const std::uint8_t tone = ovxFuzzTone;

    ovxFuzzSessionWriter usual(kOvxFuzzUsualStart);
    usual.dispatch(effGetVstVersion).dispatch(effCanDo).text("receiveVstEvents");
    usual.dispatch(effGetEffectName).dispatch(effGetVendorString).dispatch(effGetProductString);
    usual.dispatch(effSetBlockSize, 0, 512);
    for (int i = 0; i < 4; ++i)
        usual.dispatch(effGetParamName, i).dispatch(effGetParamLabel, i).dispatch(effGetParamDisplay, i);
    usual.setParameter(0, 0.7f).getParameter(0);
    for (int i = 0; i < 4; ++i)
        usual.process(ovxFuzzProcessReplacing, 512, tone);
    usual.dispatch(effProcessEvents).events({0x90, 60, 100, 0xB0, 7, 90});
    usual.process(ovxFuzzProcessReplacing, 512, tone);
    usual.dispatch(effGetChunk, 1).chunkAction(ovxFuzzSetOwnChunk, 1).dispatch(effMainsChanged, 0, 0);
    usual.dispatch(effClose);
    writeSeed("vst_host_calls", "usual", usual.bytes());

    ovxFuzzSessionWriter restore(0);
    restore.dispatch(effOpen).dispatch(effSetSampleRate, 0, 0, 44100.0f).dispatch(effSetBlockSize, 0, 256);
    restore.dispatch(effSetChunk, 1).chunk(chain).dispatch(effMainsChanged, 0, 1);
    for (int i = 0; i < 8; ++i)
        restore.process(ovxFuzzProcessReplacing, 256, static_cast<std::uint8_t>(i % 2 ? ovxFuzzFullScale : ovxFuzzTone));
    restore.dispatch(effSetProgramName).text("Crunch").dispatch(effGetProgramName);
    restore.chunkAction(ovxFuzzChunkRoundTrip, 1);
    restore.process(ovxFuzzProcessReplacing, 256, tone | kOvxFuzzInPlace);
    restore.dispatch(effMainsChanged, 0, 0).dispatch(effSetSampleRate, 0, 0, 96000.0f).dispatch(effMainsChanged, 0, 1);
    for (int i = 0; i < 4; ++i)
        restore.process(ovxFuzzProcessReplacing, 256, ovxFuzzNoise);
    restore.dispatch(effMainsChanged, 0, 0).dispatch(effClose);
    writeSeed("vst_host_calls", "restore", restore.bytes());

    ovxFuzzSessionWriter mixdown(kOvxFuzzUsualStart | kOvxFuzzMixdown);
    mixdown.dispatch(effSetChunk, 0).chunk(chain);
    for (int i = 0; i < 6; ++i)
        mixdown.process(ovxFuzzProcessReplacing, 128, tone);
    mixdown.process(ovxFuzzProcessDoubleReplacing, 128, tone).process(ovxFuzzProcess, 128, tone);
    for (int i = 0; i < 8; ++i)
        mixdown.getParameter(i);
    mixdown.chunkAction(ovxFuzzChunkRoundTrip, 0).process(ovxFuzzProcessReplacing, 128, tone);
    writeSeed("vst_host_calls", "mixdown", mixdown.bytes());

    // Processing before the start and after the end, rates and sizes no device has, a block longer
    // than announced, values out of every range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ovxFuzzSessionWriter odd(0);
    odd.process(ovxFuzzProcessReplacing, 64, tone).dispatch(effMainsChanged, 0, 0).dispatch(effMainsChanged, 0, 0);
    for (float rate : {0.0f, -1.0f, nan, 1e9f, 1.0f})
        odd.dispatch(effSetSampleRate, 0, 0, rate);
    for (std::int64_t size : {0, -1, 1 << 30, 64})
        odd.dispatch(effSetBlockSize, 0, size);
    odd.dispatch(effOpen).dispatch(effMainsChanged, 0, 1).dispatch(effMainsChanged, 0, 1);
    odd.process(ovxFuzzProcessReplacing, 0, tone).process(ovxFuzzProcessReplacing, -1, tone);
    odd.process(ovxFuzzProcessReplacing, 4096, ovxFuzzNotFinite | kOvxFuzzOneBuffer);
    odd.dispatch(effSetProgram, 0, -1).dispatch(effSetProgram, 0, 1000000);
    for (float value : {nan, std::numeric_limits<float>::infinity(), -5.0f, 1e9f})
        odd.setParameter(3, value).setParameter(999, value).setParameter(-1, value);
    odd.getParameter(-1).getParameter(1000000).dispatch(effGetParamName, 999).dispatch(effGetParamDisplay, -1);
    odd.dispatch(effGetProgramNameIndexed, 200).dispatch(effCanDo).text("");
    odd.dispatch(effSetProgramName).text(std::string(300, 'n'));
    odd.dispatch(effSetSampleRate, 0, 0, 22050.0f).process(ovxFuzzProcessReplacing, 64, ovxFuzzLoud);
    odd.dispatch(effEditGetRect).dispatch(effEditOpen).dispatch(effEditIdle).dispatch(effEditClose);
    odd.dispatch(effClose);
    writeSeed("vst_host_calls", "odd", odd.bytes());
}

// Sessions of the hosted_plugin target, the driver's actions and the scripted plug-in's answers in
// the order the host's calls come: a well-made stereo plug-in loaded, named, prepared and played,
// with MIDI, its chunk handed back, a parameter's name and all its values; one of eight channels
// played on eight; and one that changes its channels when it is switched on and says so.
class HostedSessionWriter
{
public:
    HostedSessionWriter& byte(std::uint8_t value)
    {
        m_writer.byte(value);
        return *this;
    }
    HostedSessionWriter& integer(std::int64_t value)
    {
        m_writer.integer(value);
        return *this;
    }
    HostedSessionWriter& real(float value)
    {
        m_writer.real(value);
        return *this;
    }
    const Bytes& bytes() const { return m_writer.bytes(); }
    // The plug-in's answer to a request: nothing asked of the host, its counts kept, `answer`.
    HostedSessionWriter& plain(std::int64_t answer = 0)
    {
        byte(0).integer(answer);
        return *this;
    }
    // The answer to a text request: a short text.
    HostedSessionWriter& named(const std::string& text)
    {
        plain().byte(static_cast<std::uint8_t>(text.size() << 2));
        for (char c : text)
            byte(static_cast<std::uint8_t>(c));
        return *this;
    }
    // The load's requests: opened, its effect and product names, whether it takes MIDI (yes).
    HostedSessionWriter& opened(const std::string& name)
    {
        plain().named(name).named(name + " Pro").plain(1);
        return *this;
    }
    // A preparation that tells the plug-in rate and block size and switches it on.
    HostedSessionWriter& prepare(float rate, int frames, std::uint8_t channelPick)
    {
        action(ovxFuzzHostedPrepare).real(rate).integer(frames).byte(channelPick).integer(0);
        plain().plain().plain();
        return *this;
    }
    // A block of a tone, which the plug-in halves.
    HostedSessionWriter& block(int frames, std::uint8_t channelPick)
    {
        action(ovxFuzzHostedProcess).integer(frames).byte(channelPick).byte(1);
        byte(0).real(0.0f);
        return *this;
    }
    HostedSessionWriter& action(ovxFuzzHostedAction a) { return byte(a); }
    HostedSessionWriter& action(ovxFuzzEditorAction a) { return byte(a); }

private:
    ovxFuzzSessionWriter m_writer{0};   // the entry gives a record
};

void hostedPluginSeeds()
{
    HostedSessionWriter usual;
    usual.byte(0).opened("Fuzz Gain").prepare(48000.0f, 256, 0);
    for (int i = 0; i < 8; ++i)
        usual.block(256, 0);
    usual.action(ovxFuzzHostedMidi).byte(0).byte(3).byte(0x90).byte(60).byte(100);
    usual.action(ovxFuzzHostedProcess).integer(256).byte(0).byte(1).plain().byte(0).real(0.0f);
    usual.action(ovxFuzzHostedChunk).plain().integer(8);
    for (std::uint8_t c : {'F', 'U', 'Z', 'Z', 'G', 'A', 'I', 'N'})
        usual.byte(c);
    usual.byte(0).byte(1).plain();
    usual.action(ovxFuzzHostedText).byte(0).integer(0).named("Gain");
    usual.action(ovxFuzzHostedParams);
    for (int i = 0; i < 4; ++i)
        usual.byte(0).real(0.5f);
    usual.byte(1).byte(0);
    usual.action(ovxFuzzHostedUnload).plain().plain();
    writeSeed("hosted_plugin", "usual", usual.bytes());

    HostedSessionWriter wide;
    wide.byte(1).integer(8).integer(8).opened("Fuzz Wide").prepare(96000.0f, 1024, 7);
    for (int i = 0; i < 6; ++i)
        wide.block(1024, 7);
    wide.block(256, 1);
    writeSeed("hosted_plugin", "wide", wide.bytes());

    // Switched on, it takes six channels and tells the host, which prepares again; its blocks then
    // ask the host for the time.
    HostedSessionWriter changing;
    changing.byte(0).opened("Fuzz Changing");
    changing.action(ovxFuzzHostedPrepare).real(44100.0f).integer(128).byte(0).integer(0);
    changing.plain().plain().byte(1).byte(2).integer(6).integer(6).integer(0);
    for (int i = 0; i < 4; ++i)
        changing.block(128, 0);
    changing.action(ovxFuzzHostedProcess).integer(128).byte(4).byte(2).byte(0x81).byte(1).integer(0).real(0.0f);
    changing.action(ovxFuzzHostedTimeRequest).action(ovxFuzzHostedFileTest).byte(0).byte(0).opened("Fuzz Tested");
    writeSeed("hosted_plugin", "changing", changing.bytes());
}

// Sessions of the hosted_module target, after its first byte (bit 0 the engine build: 0 the
// real-time one, 1 the mix-down one; bit 1 set: posted work waits for the session's pump): the
// well-made plug-in loaded by the module, played, its preset taken and given to a second module,
// which plays; in each build. With posted work: the chain plays while the load waits, the pump
// loads it, the preset goes to a second module whose load waits through a reset, a block naming
// the plug-in again and a preparation at another rate.
void hostedModuleSeeds()
{
    enum : std::uint8_t
    {
        play,
        save,
        restore,
        prepare = 6,
        assign,
        pump
    };
    for (const std::uint8_t build : {std::uint8_t(0), std::uint8_t(1)})
    {
        // The module loads the plug-in and prepares it: its record, the load's requests, the rate,
        // the block size and the switch on.
        HostedSessionWriter session;
        session.byte(0).opened("Fuzz Module").plain().plain().plain();
        for (int i = 0; i < 4; ++i)
            session.byte(play).integer(256).byte(1).byte(0).real(0.0f);
        session.byte(save).plain().integer(8);
        for (std::uint8_t c : {'F', 'U', 'Z', 'Z', 'S', 'A', 'V', 'E'})
            session.byte(c);
        session.byte(0).byte(restore).byte(0).byte(0).opened("Fuzz Module").plain().plain().plain().plain();
        session.byte(play).integer(256).byte(1).byte(0).real(0.0f);
        Bytes bytes{build};
        bytes.insert(bytes.end(), session.bytes().begin(), session.bytes().end());
        writeSeed("hosted_module", build ? "mixdown" : "realtime", bytes);

        // The writer's first byte is the first action here: nothing is loaded before the pump.
        HostedSessionWriter posted;
        posted.integer(256).byte(1);
        posted.byte(pump).byte(0).byte(0).opened("Fuzz Module").plain().plain().plain();
        for (int i = 0; i < 3; ++i)
            posted.byte(play).integer(256).byte(1).byte(0).real(0.0f);
        posted.byte(save).plain().integer(8);
        for (std::uint8_t c : {'F', 'U', 'Z', 'Z', 'S', 'A', 'V', 'E'})
            posted.byte(c);
        posted.byte(0).byte(restore).plain().plain();   // the first module's plug-in shut
        posted.byte(play).integer(256).byte(1);
        posted.byte(assign).byte(2).byte(assign).byte(1).byte(prepare).byte(2);
        posted.byte(play).integer(256).byte(1);
        posted.byte(pump).byte(0).byte(0).opened("Fuzz Module").plain().plain().plain();
        posted.byte(play).integer(256).byte(1).byte(0).real(0.0f);
        Bytes later{static_cast<std::uint8_t>(build | 2)};
        later.insert(later.end(), posted.bytes().begin(), posted.bytes().end());
        writeSeed("hosted_module", build ? "mixdown-posted" : "realtime-posted", later);
    }
}

// Sessions of the module_parameters target, one a module of the catalogue in each build (its
// first byte): at 48 kHz, noise, the first parameter it answers set within its range, a tone, the
// second set to NaN, full-scale noise, its preset block back, noise again.
void moduleParameterSeeds()
{
    enum : std::uint8_t
    {
        set,
        play,
        prepare,
        preset
    };
    const std::vector<std::string>& names = ovxFuzzCatalogue();
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        for (const std::uint8_t build : {std::uint8_t(0), std::uint8_t(1)})
        {
            ovxFuzzSessionWriter session(build);
            session.integer(static_cast<std::int64_t>(index)).byte(0);
            session.byte(play).integer(512).byte(1);
            session.byte(set).integer(0).byte(0).real(0.75f);
            session.byte(play).integer(512).byte(2);
            session.byte(set).integer(1).byte(1).real(std::numeric_limits<float>::quiet_NaN());
            session.byte(play).integer(256).byte(3);
            session.byte(preset).byte(play).integer(256).byte(1);
            writeSeed("module_parameters", names[index] + (build ? "-mixdown" : "-realtime"), session.bytes());
        }
    }
}

// Sessions of the hosted_editor target: the well-made plug-in's own editor opened, ticked and
// closed by its box; a plug-in without an editor (its flags none) whose four sliders are moved,
// then unloaded with its window open; and one whose editor asks for a larger window at a tick.
void hostedEditorSeeds()
{
    HostedSessionWriter own;
    own.byte(0).opened("Fuzz Editor");
    own.action(ovxFuzzEditorOpen).plain().plain().plain().plain();
    for (int i = 0; i < 3; ++i)
        own.action(ovxFuzzEditorTick).byte(1).plain().plain();
    own.action(ovxFuzzEditorCloseBox).plain();
    own.action(ovxFuzzEditorTurn);
    writeSeed("hosted_editor", "own-editor", own.bytes());

    HostedSessionWriter sliders;
    sliders.byte(4).integer(0).opened("Fuzz Sliders");
    sliders.action(ovxFuzzEditorOpen);
    for (int i = 0; i < 4; ++i)
        sliders.named("dB").named("-6.0").named("Gain").byte(0).real(0.5f);
    for (int i = 0; i < 4; ++i)
    {
        sliders.action(ovxFuzzEditorSlider).byte(static_cast<std::uint8_t>(i)).real(0.25f);
        sliders.byte(0).named("-12.0");
    }
    sliders.action(ovxFuzzEditorUnload).plain().plain();
    writeSeed("hosted_editor", "sliders", sliders.bytes());

    // At its tick the editor asks for 1000 by 600 pixels (a request of the host inside effEditIdle).
    HostedSessionWriter resized;
    resized.byte(0).opened("Fuzz Resized");
    resized.action(ovxFuzzEditorOpen).plain().plain().plain().plain();
    resized.action(ovxFuzzEditorTick).byte(0).byte(1).byte(3).integer(1000).integer(600).integer(0);
    resized.plain();
    resized.action(ovxFuzzEditorToggle).plain().action(ovxFuzzEditorTurn);
    writeSeed("hosted_editor", "resized", resized.bytes());
}

// ---- text, ini and preference files ------------------------------------------------------------------

void textSeeds()
{
    const struct
    {
        const char* what;
        int encoding;
    } encodings[] = {{"ansi", OVX_TEXT_ANSI},       {"utf8", OVX_TEXT_UTF8},         {"utf16le", OVX_TEXT_UTF16LE},
                     {"utf16be", OVX_TEXT_UTF16BE}, {"utf32le", OVX_TEXT_UTF32LE}, {"utf32be", OVX_TEXT_UTF32BE}};
    for (const auto& e : encodings)
    {
        const wxString path = seedPath("text_file", e.what);
        ovxTextFile file;
        file.Create(path);
        file.setEncoding(e.encoding);
        file.AddLine("[options]", wxTextFileType_Dos);
        file.AddLine("qualitymode = true", wxTextFileType_Dos);
        file.AddLine("unit_height = 7", wxTextFileType_Unix);
        file.AddLine("log = on", wxTextFileType_Mac);
        file.AddLine("[skin]", wxTextFileType_Dos);
        file.AddLine(wxString::FromUTF8("name = J\xc3\xa9r\xc3\xb4me"), wxTextFileType_Dos);
        file.AddLine("no key line", wxTextFileType_None);
        file.Write();
    }
    // An options file as the engine makes it.
    const wxString folder = targetFolder("text_file") + "/made-by-options";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    ovxSetBoolOption(folder, "auto select cabs", false);
    ovxSetBoolOption(folder, "qualitymode", true);
    const Bytes options = readAll(ovxOptionsFilePath(folder));
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    writeSeed("text_file", "options", options);
}

// The simulator's AC export has no writer of ours: the seeds are the forms it takes, one curve
// and stepped, in both line ends.
void spiceSeeds()
{
    std::string single = "Freq.\tV(out)\n", stepped = "Freq.\tV(out)\r\n";
    for (int i = 1; i <= 40; ++i)
    {
        char line[96];
        std::snprintf(line, sizeof line, "%.15e\t(%.15edB,%.15e\xb0)", 10.0 * i, -0.05 * i, -2.0 * i);
        single += std::string(line) + "\n";
        if (i % 10 == 1)
            stepped += "Step Information: Rload=" + std::to_string(i) + "  (Run: " + std::to_string(i / 10 + 1) + "/4)\r\n";
        stepped += std::string(line) + "\r\n";
    }
    writeSeed("spice_export", "single", Bytes(single.begin(), single.end()));
    writeSeed("spice_export", "stepped", Bytes(stepped.begin(), stepped.end()));
}

void preferenceSeeds()
{
    const wxString full = seedPath("preferences", "host");
    {
        ovxPref prefs;
        prefs.setFile(full);
        prefs.defineInt("audio samplerate", "Sample rate", "The rate of the audio device", 48000, 0, 8000, 384000,
                        OVX_PREF_STORED, "");
        prefs.defineInt("audio device channels", "Channels", "", 2, 0, 1, 2, OVX_PREF_STORED, "");
        prefs.defineString("audio device", "Device", "The audio device last used", "system:playback", 0,
                           OVX_PREF_STORED, "");
        prefs.defineString("midi device", "", "", wxString::FromUTF8("Clavier \xc3\xa9"), 0, OVX_PREF_STORED, "");
        prefs.defineInt("kept in memory", "", "", 5, 0, 0, 10, OVX_PREF_MEMORY_ONLY, "");
        prefs.save();
        prefs.setFile(wxString());
    }
    {
        ovxPref empty;
        empty.setFile(seedPath("preferences", "no-records"));
        empty.save();
        empty.setFile(wxString());
    }
}

// ---- the hosted plug-in list files -----------------------------------------------------------------

void vstListSeeds()
{
    ovxVSTPluginList list;
    list.m_plugins = {{"Hall \xc3\xa9t\xc3\xa9", "/home/\xc3\xa9l\xc3\xa8ve/.vst/hall.so", 1885, true},
                      {"crashy", "/usr/lib/vst/crashy.so", OVX_VST_ID_CRASHED, false},
                      {"", "/usr/lib/vst/libhelper.so", OVX_VST_ID_NOT_LOADABLE, false},
                      {"", "/usr/lib/vst/empty.so", 0, false},
                      {"Gain", "/usr/local/lib/lxvst/gain.so", 0x4f76476e, true}};
    list.m_iStoredCrc = ovxVSTPluginList::pathChecksum({"/usr/lib/vst/crashy.so", "/usr/local/lib/lxvst/gain.so"});
    const std::string plugins = ovxVSTPluginList::formatPluginList(list.m_plugins, list.m_iStoredCrc);
    writeSeed("vst_lists", "plugins", Bytes(plugins.begin(), plugins.end()));
    const std::string empty = ovxVSTPluginList::formatPluginList({}, 0);
    writeSeed("vst_lists", "plugins-empty", Bytes(empty.begin(), empty.end()));

    list.m_searchPaths = {"/home/someone/.vst", "/opt/\xc3\xa9t\xc3\xa9 vst", " \"quoted\" "};
    const wxString paths = seedPath("vst_lists", "paths");
    wxFile(paths, wxFile::write).Write("[Other]\r\nkeep = me\r\n");
    list.savePaths(std::string(paths.utf8_str()));
}
}  // namespace

int main(int argc, char** argv)
{
    wxString stamp;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--out") == 0)
            g_out = argv[i + 1];
        else if (std::strcmp(argv[i], "--stamp") == 0)
            stamp = argv[i + 1];
    }
    if (g_out.empty())
    {
        std::fprintf(stderr, "usage: ovxFuzzSeeds --out <folder> [--stamp <file>]\n");
        return 2;
    }
    wxInitializer toolkit;
    if (wxDirExists(g_out))
        wxFileName::Rmdir(g_out, wxPATH_RMDIR_RECURSIVE);
    wxFileName::Mkdir(g_out, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);

    // The engine works in an installation folder of its own, removed at the end.
    char pattern[] = "/tmp/sonderix-seeds-XXXXXX";
    const char* installation = mkdtemp(pattern);
    if (!installation)
        return 1;
    setenv("SONDERIX_INSTALLATION_DIR", installation, 1);
    const wxString bare;   // the seeds come from our writers alone
    ovxSetFactoryFolderForTests(&bare);
    ovxGetInstallationDir("Sonderix Gen 3.N", "Velkor Electronics");
    ovxMakeInstallationPath("");
    ovxMessage::setResponder([](int flags, const char*, const char*) { return flags & wxYES ? wxYES : wxOK; });
    {
        ovxFormatWrapperLive wrapper;
        Snd3Native_Nova<float, 0> engine(&wrapper);
        engine.postCtor(-1, -1);
        engine.prepareProcessing();
        programSeeds(engine);
        hostSessionSeeds(engine);
    }
    hostedPluginSeeds();
    hostedEditorSeeds();
    hostedModuleSeeds();
    moduleParameterSeeds();
    riffSeeds();
    impulseSeeds();
    speakerSeeds();
    eventSeeds();
    imageSeeds();
    xrcSeeds();
    interactionSeeds();
    textSeeds();
    preferenceSeeds();
    vstListSeeds();
    spiceSeeds();
    wxFileName::Rmdir(installation, wxPATH_RMDIR_RECURSIVE);

    if (!stamp.empty())
        wxFile(stamp, wxFile::write).Write("seeds\n");
    return 0;
}
