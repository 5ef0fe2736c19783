#include <cstdio>

int main()
{
    std::puts("Quorvanta");
    return 0;
}
