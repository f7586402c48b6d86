#include <cstdio>

int main()
{
    std::puts("Aerotally: the main window is not built yet.");
    return 0;
}
