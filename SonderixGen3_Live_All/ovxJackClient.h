#pragma once
// The program's own JACK client, which serves the technology JACK. It is named after the program,
// its ports are "in_1", "in_2", "out_1" and "out_2" and stay registered (with every connection a
// patchbay made to them) for as long as the client lives, so stopping and starting the stream
// renames and disconnects nothing. The client notices when the server goes away (the server's
// shutdown notice) and never waits long on a server that stopped answering.
//
// PortAudio's own JACK host API is not used: a PortAudio stream on a server that died cannot be
// stopped without a wait of minutes, nor PortAudio shut down at all afterwards.

#include "ovxAudioStream.h"

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

// Another client of the server, as a device the stream can record from and play to.
struct ovxJackDevice
{
    std::string name;
    bool physical = false;                // it has hardware ports (the server's "system")
    std::vector<std::string> captures;    // its audio output ports: what the stream records from
    std::vector<std::string> playbacks;   // its audio input ports: what the stream plays to
};

class ovxJackClient
{
public:
    // At most this many ports of each direction (the engine processes at most two channels).
    static constexpr int kMaxPorts = 2;

    // Opens a client on the server that JACK_DEFAULT_SERVER names (the default server when unset);
    // never starts a server. Null, with the reason, when none answers. GUI thread.
    static std::unique_ptr<ovxJackClient> open(const std::string& name, wxString& error);
    // Whether a server answers now; says nothing on stderr or in the log. GUI thread.
    static bool serverAnswers(const std::string& probeName);
    // Routes libjack's messages to the trace (they would go to stderr). Once per process; GUI thread.
    static void installMessageHandlers();
    // libjack's messages on the calling thread are dropped while an object of this lives (for
    // probing a server that is not there, and for PortAudio's attempt to find one).
    class Quiet
    {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        bool m_bWas;
    };

    ~ovxJackClient();
    ovxJackClient(const ovxJackClient&) = delete;
    ovxJackClient& operator=(const ovxJackClient&) = delete;

    // Everything below runs on the GUI thread.
    // The name the server gave the client (the asked name, or one with a number when it was taken).
    std::string name() const;
    int sampleRate() const;
    // The length of the server's blocks, in frames.
    int bufferFrames() const;
    // The other clients with audio ports: those with hardware ports first, each group by name.
    std::vector<ovxJackDevice> devices() const;

    // Keeps `count` ports of each direction; ports beyond it are removed, the others stay.
    bool setPortCount(int count, wxString& error);
    int portCount() const;
    // The full names of the client's ports ("<client>:in_1", ...).
    std::vector<std::string> portNames(bool input) const;
    // Connects capture[k] to in_(k+1) and out_(k+1) to playback[k]. A port already routed to the
    // same place is left alone, so a connection the user changed since stays as the user made it;
    // a port routed elsewhere before is disconnected from that place first. `again`: a place
    // whose connection is gone (its client went away and came back) is connected anew.
    bool route(const std::vector<std::string>& capture, const std::vector<std::string>& playback, wxString& error,
               bool again = false);

    // Blocks reach the context from now on / no longer (see ovxCallbackGate). The engine is sized
    // for the server's block length before the first block reaches it, and again, while the server
    // waits, whenever the server announces another length.
    void attach(AudioStreamContext* context);
    bool detach();
    float cpuLoadPercent() const;
    uint32_t blocks() const;
    // Why the server dropped the client; empty while the client is alive.
    wxString lostReason() const;

    // Deactivates and closes the client, waiting at most a moment on a server that does not answer.
    // False when the client had to be left behind. Idempotent.
    bool close();

private:
    struct State;
    explicit ovxJackClient(std::shared_ptr<State> state);
    std::shared_ptr<State> m_pState;
};

// The stream of the technology JACK: the engine attached to the program's client. Stopping and
// closing detach the engine only: the client, its ports and their connections stay.
class ovxJackStream : public ovxAudioStream
{
public:
    ovxJackStream(ovxJackClient& client, AudioStreamContext& context) : m_client(client), m_context(context) {}
    ~ovxJackStream() override { stop(); }

    bool start(wxString& error) override;
    void stop() override { m_client.detach(); }
    bool close() override { return m_client.detach(); }
    float cpuLoadPercent() const override { return m_client.cpuLoadPercent(); }
    wxString endedReason() const override { return m_client.lostReason(); }
    uint32_t blocks() const override { return m_client.blocks(); }

private:
    ovxJackClient& m_client;
    AudioStreamContext& m_context;
};
