// A numeric locale with a decimal comma (German) for the calling thread while the object lives,
// as a host may put its whole process in one. The machine need not have it generated: it is built
// once into the build folder with localedef, from the sources of Debian's locales package, which
// the test command installs. Building it can fail only where that package is missing: then ok()
// is false and the test fails.
//
//   ovxCommaLocale comma;
//   ASSERT_TRUE(comma.ok()) << comma.problem();
#pragma once

#include "ovxRunCommand.h"

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class ovxCommaLocale
{
public:
    ovxCommaLocale()
    {
        const std::string folder = std::string(OVX_TEST_BINARY_DIR) + "/test-locales";
        const std::string built = folder + "/" + kName;
        struct stat found{};
        if (::stat(built.c_str(), &found) != 0)
        {
            // Into a folder of this process's own, then renamed: test processes run side by side.
            ::mkdir(folder.c_str(), 0777);
            const std::string own = built + ".part" + std::to_string(::getpid());
            if (ovxRunCommand("localedef -c -i de_DE -f UTF-8 '" + own + "' >/dev/null 2>&1") > 1
                || ::rename(own.c_str(), built.c_str()) != 0)
                ovxRunCommand("rm -rf '" + own + "'");
        }
        const char* previous = std::getenv("LOCPATH");
        const std::string keep = previous ? previous : "";
        ::setenv("LOCPATH", folder.c_str(), 1);
        m_locale = ::newlocale(LC_NUMERIC_MASK, kName, static_cast<locale_t>(0));
        if (previous)
            ::setenv("LOCPATH", keep.c_str(), 1);
        else
            ::unsetenv("LOCPATH");
        if (m_locale)
            m_previous = ::uselocale(m_locale);
    }
    ~ovxCommaLocale()
    {
        if (m_locale)
        {
            ::uselocale(m_previous);
            ::freelocale(m_locale);
        }
    }
    ovxCommaLocale(const ovxCommaLocale&) = delete;
    ovxCommaLocale& operator=(const ovxCommaLocale&) = delete;

    bool ok() const { return m_locale != static_cast<locale_t>(0); }
    std::string problem() const
    {
        return std::string("no locale ") + kName + " could be built (localedef, Debian's locales package)";
    }

private:
    static constexpr const char* kName = "de_DE.UTF-8";
    locale_t m_locale = static_cast<locale_t>(0);
    locale_t m_previous = static_cast<locale_t>(0);
};
