#include "app/app.h"

// The program: the single instance, Log.txt, the main window (or the headless host without a
// display) and, on its first message, the start-up thread.
int main()
{
    return vrx::gf_programEntry(&vrx::lf_startUpTRWK);
}
