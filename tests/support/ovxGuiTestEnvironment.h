// A toolkit application for test binaries that open windows. It starts only when a display is
// there; tests ask ready() and skip otherwise. Register it once per binary:
//   ::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

class ovxGuiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            return;
        static char name[] = "ovx_gui_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        s_ready() = wxEntryStart(argc, argv);
    }
    void TearDown() override
    {
        if (s_ready())
            wxEntryCleanup();
    }
    static bool ready() { return s_ready(); }

private:
    static bool& s_ready()
    {
        static bool ready = false;
        return ready;
    }
};
