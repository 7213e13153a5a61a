#include <cstdio>

// The application shell is not built yet, so there is nothing to run.
int main()
{
    std::fputs("Tarnwick_P3D is not yet runnable: the application shell has not been built.\n", stderr);
    return 1;
}
