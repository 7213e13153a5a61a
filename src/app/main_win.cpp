#include "app/app.h"

// The Windows program's entry (a GUI program linked with -municode): the same run and exit statuses
// as main() on Linux. Declared with plain types; the C runtime calls it by its unmangled name, and
// only the instance would be used (gf_programEntry takes the module's own).
extern "C" int wWinMain(void* /*instance*/, void* /*previousInstance*/, wchar_t* /*commandLine*/, int /*showCommand*/)
{
    return vrx::gf_programEntry(&vrx::lf_startUpTRWK);
}
