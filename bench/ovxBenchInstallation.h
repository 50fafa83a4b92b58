#pragma once
// One scratch data folder for a whole benchmark run, so that the engines (and a plug-in the run
// loads) find and write nothing real; boxes answer themselves. Made on first use, removed at exit.

#include "ovxMessage.h"
#include "ovxPaths.h"

#include <wx/filename.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

struct ovxBenchInstallation
{
    static constexpr const char* kFactoryContent[] = {"impulses", "reverbs", "speakers"};
    wxInitializer toolkit;
    std::string folder;
    ovxBenchInstallation()
    {
        std::string pattern = "/tmp/sonderix-bench-XXXXXX";
        folder = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        setenv("SONDERIX_INSTALLATION_DIR", folder.c_str(), 1);
        static const wxString bare;   // only what linkFactoryContent links
        ovxSetFactoryFolderForTests(&bare);
        ovxMessage::setResponder([](int flags, const char*, const char*) { return ovxMessage::defaultAnswer(flags); });
        ovxGetInstallationDir("Sonderix Gen 3.N", "Velkor Electronics");
        ovxMakeInstallationPath("");
    }
    ~ovxBenchInstallation()
    {
        // The links of linkFactoryContent go first: what they lead to is the build's.
        for (const char* content : kFactoryContent)
            ::unlink((folder + "/" + content).c_str());
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    ovxBenchInstallation(const ovxBenchInstallation&) = delete;
    ovxBenchInstallation& operator=(const ovxBenchInstallation&) = delete;

    // The engine build the next engine of the factory (or plug-in instance) gets.
    void qualityMode(bool mixdown)
    {
        std::ofstream(folder + "/options.ini", std::ios::binary)
            << "[options]\r\nqualitymode=" << (mixdown ? "true" : "false") << "\r\n";
    }

    // Makes the build's factory content (impulses, reverbs, speaker models, in `dataFolder`) part
    // of the folder, as links. Without it the modules would run with no cabinet or spring loaded
    // and give times and digests of other work, so a run without it stops here.
    void linkFactoryContent(const std::string& dataFolder)
    {
        for (const char* content : kFactoryContent)
        {
            const std::string from = dataFolder + "/" + content;
            if (!wxFileName::DirExists(from))
            {
                std::fprintf(stderr, "The factory content %s is missing (the build lays it out).\n", from.c_str());
                std::exit(2);
            }
            (void)::symlink(from.c_str(), (folder + "/" + content).c_str());
        }
    }

    static ovxBenchInstallation& get()
    {
        static ovxBenchInstallation instance;
        return instance;
    }

    // The run's folder, holding links to the factory content in `dataFolder` from the first call on.
    static ovxBenchInstallation& withFactoryContent(const std::string& dataFolder)
    {
        static bool linked = false;
        ovxBenchInstallation& instance = get();
        if (!linked)
            instance.linkFactoryContent(dataFolder);
        linked = true;
        return instance;
    }
};
