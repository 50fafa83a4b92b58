// Plug-ins of our own for the editor window, the manager and the panel (OVX_TEST_PLUGIN_KIND):
//   sliders   no editor; three parameters whose display texts hold a percent sign; 200 named programs
//   editor    an editor of 400 x 300 that records the window it was given and its calls
//   bigrect   an editor whose rectangle is absurd
//   gapped    no editor, no parameters; programs Init, (no name), Lead
//   resizer   the editor of 400 x 300 that asks its host for 500 x 250 at its first idle call
//   laterect  an editor that knows its size (320 x 200) only once it is open
//   oddtexts  no editor; texts that are not UTF-8: its name holds a form beyond Unicode, its unit
//             texts a surrogate, its value texts a Latin-1 byte
//   gtk2      the editor of 400 x 300 in a library that brings GTK 2 (it exports a symbol only GTK 2
//             has), as the editors of some Linux plug-ins do
// ovxTestEditorState reports what a plug-in saw, ovxTestEditorCalls the last of its editor,
// switch and close calls in order, for the tests that load it.

#include "ovxVstInterface.h"

#include <cstdio>
#include <cstring>

#define KIND_sliders 1
#define KIND_editor 2
#define KIND_bigrect 3
#define KIND_gapped 4
#define KIND_resizer 5
#define KIND_laterect 6
#define KIND_oddtexts 7
#define KIND_gtk2 8
#define OVX_KIND_IS(k) (OVX_TEST_PLUGIN_KIND == KIND_##k)

namespace
{
AEffect g_effect;
audioMasterCallback g_host = nullptr;
VstIntPtr g_resizeAnswer = -1;
float g_values[3] = {0.25f, 0.5f, 1.0f};
int g_program = -1;
ERect g_rect = {0, 0, 300, 400};
unsigned long g_window = 0;
int g_opens = 0;
int g_idles = 0;
int g_closes = 0;
// Editor close, switch and close requests in order, as opcode letters: c close editor, 0 and 1
// switched off and on, x closed.
char g_order[64] = {};
int g_orderLength = 0;

void recordOrder(char call)
{
    if (g_orderLength < static_cast<int>(sizeof(g_order)) - 1)
        g_order[g_orderLength++] = call;
}

void fillText(void* ptr, const char* text)
{
    if (ptr)
        std::strcpy(static_cast<char*>(ptr), text);
}

VstIntPtr dispatcher(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    switch (opcode)
    {
    case effGetProductString:
        fillText(ptr, OVX_KIND_IS(sliders)    ? "Slider Test"
                      : OVX_KIND_IS(gapped)   ? "Gapped Programs"
                      : OVX_KIND_IS(oddtexts) ? "Odd \xF4\x90\x80\x80 Name"
                                              : "Editor Test");
        return 1;
    case effGetParamLabel:
        fillText(ptr, OVX_KIND_IS(oddtexts) ? "d\xED\xA0\x80" "B" : index == 2 ? "%" : "dB");
        return 0;
    case effGetParamName: fillText(ptr, index == 0 ? "Drive" : index == 1 ? "Tone" : "Mix"); return 0;
    case effGetParamDisplay:
        if (ptr && index >= 0 && index < 3)
            std::snprintf(static_cast<char*>(ptr), 24, OVX_KIND_IS(oddtexts) ? "%d \xB0" : "%d %%",
                          static_cast<int>(g_values[index] * 100.0f + 0.5f));
        return 0;
    case effGetProgramNameIndexed:
        if (OVX_KIND_IS(gapped))
        {
            static const char* const names[] = {"Init", "", "Lead"};
            if (index < 0 || index > 2)
                return 0;
            fillText(ptr, names[index]);
            return names[index][0] ? 1 : 0;
        }
        if (ptr)
            std::snprintf(static_cast<char*>(ptr), 24, "Program %d", index);
        return 1;
    case effSetProgram: g_program = static_cast<int>(value); return 0;
    case effEditGetRect:
        if (OVX_KIND_IS(bigrect))
            g_rect = ERect{-30000, -30000, 30000, 30000};
        if (OVX_KIND_IS(laterect))
        {
            if (g_window == 0)
            {
                *static_cast<ERect**>(ptr) = nullptr;
                return 0;
            }
            g_rect = ERect{0, 0, 200, 320};
        }
        *static_cast<ERect**>(ptr) = &g_rect;
        return 1;
    case effEditOpen:
        g_window = reinterpret_cast<unsigned long>(ptr);
        ++g_opens;
        return 1;
    case effEditIdle:
        if (OVX_KIND_IS(resizer) && g_idles == 0 && g_host)
            g_resizeAnswer = g_host(&g_effect, audioMasterSizeWindow, 500, 250, nullptr, 0.0f);
        ++g_idles;
        return 0;
    case effEditClose:
        ++g_closes;
        g_window = 0;
        recordOrder('c');
        return 0;
    case effMainsChanged: recordOrder(value ? '1' : '0'); return 0;
    case effClose: recordOrder('x'); return 0;
    default: return 0;
    }
}

void processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    for (int c = 0; c < effect->numOutputs; ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = inputs[c][i] * g_values[0];
}

void setParameter(AEffect*, VstInt32 index, float value)
{
    if (index >= 0 && index < 3)
        g_values[index] = value;
}

float getParameter(AEffect*, VstInt32 index)
{
    return index >= 0 && index < 3 ? g_values[index] : 0.0f;
}
}

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    g_host = host;
    std::memset(g_order, 0, sizeof(g_order));
    g_orderLength = 0;
    std::memset(&g_effect, 0, sizeof(g_effect));
    g_effect.magic = kEffectMagic;
    g_effect.dispatcher = dispatcher;
    g_effect.setParameter = setParameter;
    g_effect.getParameter = getParameter;
    g_effect.processReplacing = processReplacing;
    g_effect.numInputs = 2;
    g_effect.numOutputs = 2;
    g_effect.numParams = OVX_KIND_IS(gapped) ? 0 : 3;
    g_effect.numPrograms = OVX_KIND_IS(gapped) ? 3 : 200;
    g_effect.flags = effFlagsCanReplacing
                     | (OVX_KIND_IS(gapped) || OVX_KIND_IS(sliders) || OVX_KIND_IS(oddtexts) ? 0 : effFlagsHasEditor);
    g_effect.uniqueID = ovxFourCharCode("OvEd") + OVX_TEST_PLUGIN_KIND;
    return &g_effect;
}

extern "C" __attribute__((visibility("default"))) void ovxTestEditorState(unsigned long* window, int* opens, int* idles,
                                                                          int* closes, int* program)
{
    *window = g_window;
    *opens = g_opens;
    *idles = g_idles;
    *closes = g_closes;
    *program = g_program;
}

// The editor, switch and close calls since the entry, in order (see g_order).
extern "C" __attribute__((visibility("default"))) const char* ovxTestEditorCalls()
{
    return g_order;
}

extern "C" __attribute__((visibility("default"))) long ovxTestEditorResizeAnswer()
{
    return static_cast<long>(g_resizeAnswer);
}

#if OVX_KIND_IS(gtk2)
// What a library linked with GTK 2 carries and GTK 3 lacks; never called.
extern "C" __attribute__((visibility("default"))) unsigned long gtk_progress_get_type()
{
    return 0;
}
#endif
