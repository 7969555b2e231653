// A companion DLL that the stand-in scanner library imports, as the maker's
// library imports DLLs of its own. Which copy the system loaded tells where
// it looked: the test puts one beside the scanner library and a decoy of the
// same name in the client's current directory.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI COMPANION_Value(void) { return 1; }
