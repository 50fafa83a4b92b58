#pragma once
// The generic filter editor as a module sees it. A module's attachFilterEditor is handed a window;
// when that window is the filter editor, the module gives it one of its filter records and the live
// filters that apply the record, and the editor changes both while the module plays. The editor's
// dialog class derives from this interface, so the engine layer needs no window library.
//
//   wxWindow* attachFilterEditor(wxWindow* page, int n) override
//   {
//       if (n < 0 || n >= kBands)
//           return nullptr;
//       return ovxFilterEditorAccess::attach(page, this, &m_preset.band[n], &m_filters[n], 1, 0);
//   }
//
// GUI thread only.

struct ovxcFilterRecord;
class Sn_miscCoreAccess;
class wxWindow;
template <typename tFLOAT, int tQUALITYMODE> class ovxcGenfilter;

class ovxFilterEditorAccess
{
public:
    // Edit flags: fields shown disabled, and fields marked as set through a controller (the two act
    // independently; callers set a mark together with its lock). Other bits are ignored.
    enum : int
    {
        kLockFrequency = 0x1,
        kLockBandGain = 0x2,
        kLockQ = 0x4,
        kLockOverallGain = 0x8,
        kLockType = 0x10,
        kMarkFrequency = 0x10000,
        kMarkBandGain = 0x20000,
        kMarkQ = 0x40000,
        kMarkOverallGain = 0x80000,
        kMarkType = 0x100000,
    };

    virtual ~ovxFilterEditorAccess() = default;

    // The module whose engine lock guards each change of the live filters and the record; none for
    // filters that no audio thread runs. Given before set.
    virtual void setEngineLock(Sn_miscCoreAccess* module) = 0;
    // The record to edit and the `count` filters lying one after the other from `filters` that
    // follow it, with the edit flags; shows the record. Neither is owned.
    virtual void set(ovxcFilterRecord* record, ovxcGenfilter<float, 0>* filters, int count, int flags) = 0;
    virtual void set(ovxcFilterRecord* record, ovxcGenfilter<double, 1>* filters, int count, int flags) = 0;

    // The editor behind a window given to an attach operation; null for no window or another one.
    static ovxFilterEditorAccess* of(wxWindow* window);

    // What a module's attach operation does: binds the record and its filters, guarded by the
    // module's engine lock, to the editor behind the window. Returns the window, or null (nothing
    // done) when it is not a filter editor.
    template <typename tFLOAT, int tQUALITYMODE>
    static wxWindow* attach(wxWindow* window, Sn_miscCoreAccess* module, ovxcFilterRecord* record,
                            ovxcGenfilter<tFLOAT, tQUALITYMODE>* filters, int count, int flags)
    {
        ovxFilterEditorAccess* editor = of(window);
        if (editor == nullptr)
            return nullptr;
        editor->setEngineLock(module);
        editor->set(record, filters, count, flags);
        return window;
    }
};
