/*
 * Wraps lilv in two layers: a process-wide world that finds plug-ins and numbers URIs, and a
 * per-instance object that owns the features, port buffers and work queues the plug-in is given
 * pointers to. Construction does the whole setup, from features through instantiation and port
 * connection to activation. After that a caller sets controls, connects its audio buffers and
 * alternates run() with serviceWorker(). Work requested by the plug-in is queued as copied bytes
 * and stays there until serviceWorker() is called. All instances share one URID table, so a number
 * means the same URI in each of them.
 */
#pragma once
// A small LV2 host for benchmarks: loads one installed plug-in by its URI through lilv and runs it
// on fixed blocks, as a black box. It offers what plug-ins commonly require of a host (URID map
// and unmap, a worker, the block-length options); the worker's jobs run between blocks, outside
// any timed run, the way a host's worker thread would have them done. Control ports take their
// defaults unless set by symbol; audio inputs read and outputs write buffers of the host's.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The installed plug-ins, loaded once for the process.
class ovxLv2World
{
public:
    // Built on first use and destroyed at exit. A plug-in object's constructor calls this first,
    // so even a static plug-in object is destroyed before the world it depends on.
    static ovxLv2World& get()
    {
        static ovxLv2World instance;
        return instance;
    }
    LilvWorld* world() const { return m_world; }
    // Returns null when no installed plug-in has this URI. The result belongs to the world and
    // must not be freed; only the query node is released here.
    const LilvPlugin* plugin(const std::string& uri) const
    {
        LilvNode* node = lilv_new_uri(m_world, uri.c_str());
        const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_world), node);
        lilv_node_free(node);
        return found;
    }
    // Numbers URIs in order of first request, starting at 1 because LV2 reserves 0 for "no URID".
    // The first URI gets 1 and sits at m_uris[0], the second gets 2 and sits at m_uris[1]; asking
    // again returns the same number. Entries are never removed, so unmap() can index by id - 1.
    std::uint32_t map(const char* uri)
    {
        const auto found = m_urids.find(uri);
        if (found != m_urids.end())
            return found->second;
        const std::uint32_t id = static_cast<std::uint32_t>(m_uris.size() + 1);
        m_urids.emplace(uri, id);
        m_uris.emplace_back(uri);
        return id;
    }
    const char* unmap(std::uint32_t id) const
    {
        return id >= 1 && id <= m_uris.size() ? m_uris[id - 1].c_str() : nullptr;
    }
    ~ovxLv2World() { lilv_world_free(m_world); }
    ovxLv2World(const ovxLv2World&) = delete;
    ovxLv2World& operator=(const ovxLv2World&) = delete;

private:
    ovxLv2World() : m_world(lilv_world_new()) { lilv_world_load_all(m_world); }
    LilvWorld* m_world;
    std::map<std::string, std::uint32_t> m_urids;
    std::vector<std::string> m_uris;
};

// One running instance. It cannot be copied because the plug-in keeps addresses of its members:
// control values, options, features and buffers. When loaded() is false, only the queries,
// setControl() and serviceWorker() may be called; connecting audio and run() need an instance.
class ovxLv2Plugin
{
public:
    // Instantiates `uri` at `rate` for blocks of at most `maxFrames`; check loaded() after.
    ovxLv2Plugin(const std::string& uri, double rate, int maxFrames) : m_maxFrames(maxFrames)
    {
        ovxLv2World& lv2 = ovxLv2World::get();
        m_plugin = lv2.plugin(uri);
        if (!m_plugin)
            return;
        // The handle goes unused in both URID callbacks, since they go to the shared world. The
        // scheduler below does need it, to find this object's queue.
        m_map = {this, [](LV2_URID_Map_Handle, const char* uri) { return ovxLv2World::get().map(uri); }};
        m_unmap = {this, [](LV2_URID_Unmap_Handle, LV2_URID id) { return ovxLv2World::get().unmap(id); }};
        m_schedule = {this, &ovxLv2Plugin::scheduleWork};
        m_rate = static_cast<float>(rate);
        m_chunkType = lv2.map(LV2_ATOM__Chunk);
        m_blockLength = maxFrames;
        const LV2_URID intType = lv2.map(LV2_ATOM__Int);
        const LV2_URID floatType = lv2.map(LV2_ATOM__Float);
        // Each option holds the address of a member, not a value, so the members must be set by
        // now and live as long as the instance. Maximum and nominal length share one field, the
        // minimum is 1, and the zeroed entry ends the list.
        m_options = {
            {LV2_OPTIONS_INSTANCE, 0, lv2.map(LV2_BUF_SIZE__minBlockLength), sizeof(int), intType, &m_minLength},
            {LV2_OPTIONS_INSTANCE, 0, lv2.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int), intType, &m_blockLength},
            {LV2_OPTIONS_INSTANCE, 0, lv2.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int), intType, &m_blockLength},
            {LV2_OPTIONS_INSTANCE, 0, lv2.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &m_rate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        m_featureData = {{LV2_URID__map, &m_map},
                         {LV2_URID__unmap, &m_unmap},
                         {LV2_WORKER__schedule, &m_schedule},
                         {LV2_OPTIONS__options, m_options.data()},
                         {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
        // Pointers are taken only once m_featureData is complete; adding to it later could move
        // the elements and leave these dangling.
        for (LV2_Feature& feature : m_featureData)
            m_features.push_back(&feature);
        // LV2 finds the end of the feature array by this null.
        m_features.push_back(nullptr);
        // What a plug-in prints while it starts would run into the benchmark's table.
        std::fflush(stdout);
        // Keeps a second descriptor for the real output so that it can be put back. The
        // redirection affects the whole process, so anything other threads print meanwhile is lost
        // too.
        const int console = ::dup(STDOUT_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY);
        if (console >= 0 && nowhere >= 0)
            ::dup2(nowhere, STDOUT_FILENO);
        m_instance = lilv_plugin_instantiate(m_plugin, rate, m_features.data());
        if (m_instance)
        {
            // Null when the plug-in has no worker; run() and serviceWorker() both test for that.
            m_worker = static_cast<const LV2_Worker_Interface*>(
                lilv_instance_get_extension_data(m_instance, LV2_WORKER__interface));
            // Ports get valid buffers before activation, so the instance can run even if the
            // caller never connects audio of its own.
            connectPorts();
            lilv_instance_activate(m_instance);
        }
        // Must come before the descriptor is restored: text still in stdio's buffer goes to
        // /dev/null here, but would reach the console if flushed later.
        std::fflush(stdout);
        if (console >= 0 && nowhere >= 0)
            ::dup2(console, STDOUT_FILENO);
        if (console >= 0)
            ::close(console);
        if (nowhere >= 0)
            ::close(nowhere);
    }
    ~ovxLv2Plugin()
    {
        if (m_instance)
        {
            // LV2 requires an activated instance to be deactivated before it is freed.
            lilv_instance_deactivate(m_instance);
            lilv_instance_free(m_instance);
        }
    }
    ovxLv2Plugin(const ovxLv2Plugin&) = delete;
    ovxLv2Plugin& operator=(const ovxLv2Plugin&) = delete;

    bool loaded() const { return m_instance != nullptr; }
    int audioInputs() const { return static_cast<int>(m_audioIn.size()); }
    int audioOutputs() const { return static_cast<int>(m_audioOut.size()); }

    // Sets an input control port by its symbol; false when the plug-in has none of that name.
    bool setControl(const std::string& symbol, float value)
    {
        const auto found = m_controlBySymbol.find(symbol);
        if (found == m_controlBySymbol.end())
            return false;
        // The port is connected to this very float, so the next run() sees the value without
        // reconnecting. It is stored as given, without clamping to the port's range.
        m_controls[found->second] = value;
        return true;
    }
    // Sets an enumerated input control port to the scale point with this label.
    bool setControlByLabel(const std::string& symbol, const std::string& label)
    {
        const auto found = m_controlBySymbol.find(symbol);
        if (found == m_controlBySymbol.end())
            return false;
        const LilvPort* port = lilv_plugin_get_port_by_index(m_plugin, found->second);
        LilvScalePoints* points = lilv_port_get_scale_points(m_plugin, port);
        bool set = false;
        LILV_FOREACH(scale_points, i, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            // Labels must match exactly. The loop does not stop at a match, so the last of several
            // equal labels wins; with no match the control keeps its value.
            if (label == lilv_node_as_string(lilv_scale_point_get_label(point)))
            {
                m_controls[found->second] = lilv_node_as_float(lilv_scale_point_get_value(point));
                set = true;
            }
        }
        lilv_scale_points_free(points);
        return set;
    }

    // The audio buffers the next run reads and writes: one a port, at least `frames` long. An
    // output may be the input it follows (plug-ins that process in place allow it).
    void connectAudioInput(int index, const float* samples)
    {
        // The index counts audio inputs, not ports: if port 0 is a control and ports 1 and 2 are
        // audio inputs, index 0 means port 1. The cast is needed because lilv takes one non-const
        // pointer type for both directions.
        lilv_instance_connect_port(m_instance, m_audioIn[static_cast<std::size_t>(index)], const_cast<float*>(samples));
    }
    void connectAudioOutput(int index, float* samples)
    {
        lilv_instance_connect_port(m_instance, m_audioOut[static_cast<std::size_t>(index)], samples);
    }

    // One block. The worker's jobs it schedules wait for serviceWorker().
    void run(int frames)
    {
        // An output sequence is offered empty, its whole capacity free.
        for (AtomBuffer& out : m_atomOut)
        {
            // The plug-in replaces this header with what it wrote, so it is reset before every
            // block. The size excludes the atom header itself: 8192 - 8 = 8184 bytes.
            out.sequence()->atom.type = m_chunkType;
            out.sequence()->atom.size = static_cast<std::uint32_t>(out.bytes() - sizeof(LV2_Atom));
        }
        lilv_instance_run(m_instance, static_cast<std::uint32_t>(frames));
        // end_run is optional in the worker interface, hence the second test.
        if (m_worker && m_worker->end_run)
            m_worker->end_run(lilv_instance_get_handle(m_instance));
    }

    // Does the worker's scheduled jobs and hands their responses back; between blocks.
    void serviceWorker()
    {
        if (!m_worker)
            return;
        LV2_Handle handle = lilv_instance_get_handle(m_instance);
        std::vector<std::vector<char>> jobs;
        // Swapping the queue out lets a plug-in schedule more work from a response without
        // disturbing the loops here; such jobs wait for the next call.
        jobs.swap(m_jobs);
        for (const std::vector<char>& job : jobs)
            m_worker->work(handle, &ovxLv2Plugin::respond, this, static_cast<std::uint32_t>(job.size()), job.data());
        // Responses are delivered only after all jobs are done, in the order they were made.
        std::vector<std::vector<char>> responses;
        responses.swap(m_responses);
        for (const std::vector<char>& response : responses)
            m_worker->work_response(handle, static_cast<std::uint32_t>(response.size()), response.data());
    }

private:
    // An atom sequence buffer, 8-byte aligned as atoms require.
    struct AtomBuffer
    {
        // 1024 words of 8 bytes give each sequence 8192 bytes.
        std::vector<std::uint64_t> words = std::vector<std::uint64_t>(1024);
        LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }
        std::size_t bytes() const { return words.size() * sizeof(std::uint64_t); }
    };

    // Sorts the ports by kind and connects each one; a port that is neither audio, control nor
    // atom is connected to null.
    void connectPorts()
    {
        LilvWorld* world = ovxLv2World::get().world();
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        const std::uint32_t count = lilv_plugin_get_num_ports(m_plugin);
        // One slot per port, of whatever kind, so a port index is also the slot index. The size
        // must not change afterwards, because the plug-in holds addresses of the elements.
        m_controls.assign(count, 0.0f);
        std::vector<float> defaults(count, 0.0f);
        lilv_plugin_get_port_ranges_float(m_plugin, nullptr, nullptr, defaults.data());
        // A port adds at most one buffer, so the port count is enough room for either list.
        m_atomIn.reserve(count);
        m_atomOut.reserve(count);
        m_scratch.assign(static_cast<std::size_t>(m_maxFrames), 0.0f);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(m_plugin, i);
            const bool isInput = lilv_port_is_a(m_plugin, port, input);
            if (lilv_port_is_a(m_plugin, port, audio))
            {
                (isInput ? m_audioIn : m_audioOut).push_back(i);
                // Until the caller connects its own buffers, all audio ports, inputs and outputs
                // alike, share this one block of m_maxFrames samples. A longer run would go past
                // its end.
                lilv_instance_connect_port(m_instance, i, m_scratch.data());
            }
            else if (lilv_port_is_a(m_plugin, port, control))
            {
                m_controls[i] = defaults[i] == defaults[i] ? defaults[i] : 0.0f;  // a missing default reads NaN
                // Output controls get storage as well, but no entry by symbol, so setControl()
                // cannot reach them.
                if (isInput)
                    m_controlBySymbol[lilv_node_as_string(lilv_port_get_symbol(m_plugin, port))] = i;
                lilv_instance_connect_port(m_instance, i, &m_controls[i]);
            }
            else if (lilv_port_is_a(m_plugin, port, atom))
            {
                std::vector<AtomBuffer>& buffers = isInput ? m_atomIn : m_atomOut;
                buffers.emplace_back();
                LV2_Atom_Sequence* sequence = buffers.back().sequence();
                sequence->atom.type = ovxLv2World::get().map(LV2_ATOM__Sequence);
                // The size counts the unit and pad fields only, meaning no events. run() does not
                // touch input sequences, so they stay as set here.
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);  // empty
                sequence->body.unit = 0;
                sequence->body.pad = 0;
                lilv_instance_connect_port(m_instance, i, sequence);
            }
            else
                lilv_instance_connect_port(m_instance, i, nullptr);
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(atom);
        lilv_node_free(input);
    }

    // Copies the data, because the plug-in's pointer need only be valid during this call while the
    // job runs later.
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data)
    {
        auto* self = static_cast<ovxLv2Plugin*>(handle);
        const char* bytes = static_cast<const char*>(data);
        self->m_jobs.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }
    // Called by the plug-in from inside work(); the bytes are copied and held until every job has
    // finished.
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data)
    {
        auto* self = static_cast<ovxLv2Plugin*>(handle);
        const char* bytes = static_cast<const char*>(data);
        self->m_responses.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    const LilvPlugin* m_plugin = nullptr;
    LilvInstance* m_instance = nullptr;
    const LV2_Worker_Interface* m_worker = nullptr;
    int m_maxFrames;
    int m_minLength = 1;
    int m_blockLength = 0;
    float m_rate = 0.0f;
    LV2_URID m_chunkType = 0;
    LV2_URID_Map m_map{};
    LV2_URID_Unmap m_unmap{};
    LV2_Worker_Schedule m_schedule{};
    std::vector<LV2_Options_Option> m_options;
    std::vector<LV2_Feature> m_featureData;
    std::vector<LV2_Feature*> m_features;
    // Port indices in the plug-in's own order; the position in each list is the index the connect
    // methods take.
    std::vector<std::uint32_t> m_audioIn, m_audioOut;
    std::vector<float> m_controls;
    std::map<std::string, std::uint32_t> m_controlBySymbol;
    std::vector<AtomBuffer> m_atomIn, m_atomOut;
    std::vector<float> m_scratch;
    // Filled by the two callbacks and emptied by serviceWorker(); without that call the jobs pile
    // up from block to block.
    std::vector<std::vector<char>> m_jobs, m_responses;
};
