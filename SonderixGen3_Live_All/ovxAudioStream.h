#pragma once
// An open audio stream as the host's audio side drives it, whatever serves it (a PortAudio stream
// or the program's own JACK client), and the pieces both share: the gate through which the audio
// thread reaches the engine, and calls that may hang on a server or device that stopped answering.

#include <portaudio.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct AudioStreamContext;

// What stands between an audio thread and the stream context. The GUI thread attaches the context
// before blocks may reach the engine and detaches it before the engine is unprepared or deleted;
// after a detach no block touches the context again, even when the stream itself could not be
// stopped (its thread may still run, or wake up much later, and then finds the gate closed).
// Shared with the audio thread, so it outlives a stream that had to be left behind.
struct ovxCallbackGate
{
    std::atomic<AudioStreamContext*> context{nullptr};
    std::atomic<int> inside{0};
    std::atomic<uint32_t> blocks{0};   // every block the stream delivered, gate open or closed
    int silenceChannels = 0;           // output buffers a block fills with silence while closed

    // Audio thread: the context for this block, or null (then the block is silence). Pair with leave().
    AudioStreamContext* enter()
    {
        inside.fetch_add(1);
        blocks.fetch_add(1, std::memory_order_relaxed);
        return context.load();
    }
    void leave() { inside.fetch_sub(1); }

    // GUI thread.
    void attach(AudioStreamContext* streamContext) { context.store(streamContext); }
    // Closes the gate and waits (at most the deadline) until no block is inside. False when a block
    // is still inside then: the caller must not release what the context reaches.
    bool detach(int deadlineMs = 1000);
    // Waits (at most the deadline) until no block is inside; false when one still is. Any thread
    // but the audio thread.
    bool waitUntilEmpty(int deadlineMs);
};

// Runs the call on a helper thread and waits at most deadlineMs for it. A call that has not
// returned by then is left to finish (or hang) on its own: false, and the process remembers it.
// GUI thread; the call must own (capture by value) everything it uses.
bool ovxRunBounded(std::function<void()> call, int deadlineMs);
// Whether some call was left behind in this process: its end must not tear down the libraries
// such a call may still be inside.
bool ovxAudioWorkLeftBehind();

class ovxAudioStream
{
public:
    virtual ~ovxAudioStream() = default;

    // GUI thread, all of them.
    // Blocks (again) reach the context the stream was opened with.
    virtual bool start(wxString& error) = 0;
    // No block reaches the context once this returns, and nothing waits long on a server or a
    // device that stopped answering. The stream stays open for another start.
    virtual void stop() = 0;
    // Stops and closes. False when the stream had to be left behind (its server or device hung).
    virtual bool close() = 0;
    // The load of the stream's audio thread in percent.
    virtual float cpuLoadPercent() const = 0;
    // Why the stream ended by itself (its server or device went away); empty while it is alive.
    virtual wxString endedReason() const = 0;
    // Blocks delivered so far; a stream whose count stands still has stalled.
    virtual uint32_t blocks() const = 0;
};

// A PortAudio stream (every technology but JACK) on the gate; user data of ovxPaCallback.
class ovxPortAudioStream : public ovxAudioStream
{
public:
    // Opens with these parameters; null with the error code in `error` when PortAudio refuses.
    static std::unique_ptr<ovxPortAudioStream> open(const PaStreamParameters& input, const PaStreamParameters& output,
                                                    double sampleRate, unsigned long framesPerBuffer,
                                                    AudioStreamContext& context, PaError& error);
    ~ovxPortAudioStream() override;

    bool start(wxString& error) override;
    void stop() override;
    bool close() override;
    float cpuLoadPercent() const override;
    wxString endedReason() const override;
    uint32_t blocks() const override { return m_pGate->blocks.load(); }

    PaStream* handle() const { return m_pStream; }
    // Whether PortAudio is still fit for use: false once a call into it had to be left behind.
    static bool isPortAudioUsable();

private:
    ovxPortAudioStream(PaStream* stream, std::shared_ptr<ovxCallbackGate> gate, AudioStreamContext& context);

    PaStream* m_pStream;
    std::shared_ptr<ovxCallbackGate> m_pGate;
    AudioStreamContext& m_context;
    bool m_bStarted = false;
};
