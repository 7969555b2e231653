// main of the GoogleTest programs. The program ends with TerminateProcess
// once the results are written: under Wine a test program whose tests had all
// passed was seen, rarely and under load, to hang in the DLL detaches of its
// exit. The detach paths of the libraries are tested by the scenario child
// programs, which end normally, not by these programs' exits.
// The output is unbuffered: a program that crashes has still shown the test
// it was in (the runner keeps the output in a file, where it would otherwise
// wait in the buffer and be lost with the process).
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
