// Puts the whole process in the locale its environment names before main runs, as a host that
// calls setlocale(LC_ALL, "") does: LD_PRELOAD=ovxLocalePreload.so LC_ALL=de_DE.UTF-8 <program>.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void ovxTakeEnvironmentLocale(void)
{
    const char* taken = setlocale(LC_ALL, "");
    if (getenv("OVX_LOCALE_PRELOAD_QUIET") == NULL)
        fprintf(stderr, "[locale preload] %s, decimal point '%s'\n", taken ? taken : "(refused)",
                localeconv()->decimal_point);
}
