// main of the GoogleTest programs. The program ends with TerminateProcess
// once the results are written: under Wine a test program whose tests had all
// passed was seen, rarely and under load, to hang in the DLL detaches of its
// exit. The detach paths of the libraries are tested by the scenario child
// programs, which end normally, not by these programs' exits.
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
