/*
 * bundle_probe.exe [subfolder]: built from an unpacked release bundle alone
 * (its include/ folder), run in a folder holding the bundle's KLIX_PD.dll,
 * KLIXu.dll, a scanner library and the bundle's lib/KLIX_PD.def and
 * lib/KLIXu.def, or with them in `subfolder` of the program's folder.
 *
 * Loads KLIX_PD.dll at run time as a client without import libraries would
 * and checks what the header and the module definitions promise:
 *   - every name of the module definitions is found by GetProcAddress under
 *     its plain name, at the ordinal the definition gives, and never under
 *     its decorated name;
 *   - the two older picture routines are found under their literal names
 *     "@NTGTEN_FINGER_takePicture_Old$qqspuci" (ordinal 5) and
 *     "@NTGTEN_PALM_takePicture_Old$qqspuci" (ordinal 11) and, called through
 *     PFN_NTGTEN_takePicture_Old with no scanner open, answer
 *     NTGTEN_ERR_NOT_READY.
 * With a subfolder it loads KLIX_PD.dll from there as the README for
 * integrators shows (its full path, LOAD_WITH_ALTERED_SEARCH_PATH), checks
 * that KLIXu.dll came from the same folder and asks NTGTEN_MAIN_CheckDevice
 * through GetProcAddress, which reaches the scanner library of that folder.
 * Prints one line per finding; exit status 0 when all hold, 1 otherwise.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "NTGTEN_API.h"

static int g_faults = 0;
static int g_checked = 0;

static void Fault(const char* what, const char* name)
{
    printf("FAULT: %s: %s\n", what, name);
    ++g_faults;
}

/* Folder of this program, with a trailing backslash. */
static void OwnFolder(char* folder, size_t size)
{
    char* slash;
    GetModuleFileNameA(NULL, folder, (DWORD)size);
    slash = strrchr(folder, '\\');
    if (slash != NULL) slash[1] = '\0';
}

/* Checks every export line ("  Name[@bytes] @ordinal") of a module
 * definition against the loaded module. */
static void CheckDefinition(HMODULE module, const char* folder, const char* defName)
{
    char path[MAX_PATH + 64];
    char line[512];
    int inExports = 0;
    FILE* f;
    sprintf(path, "%s%s", folder, defName);
    f = fopen(path, "r");
    if (f == NULL) {
        Fault("cannot read", path);
        return;
    }
    while (fgets(line, sizeof line, f) != NULL) {
        char decorated[256];
        char plain[256];
        char* at;
        int ordinal = 0;
        char* semicolon = strchr(line, ';');
        if (semicolon != NULL) *semicolon = '\0';
        if (sscanf(line, "%255s", decorated) != 1) continue;
        if (strcmp(decorated, "EXPORTS") == 0) {
            inExports = 1;
            continue;
        }
        if (!inExports) continue;
        if (sscanf(line, "%255s @%d", decorated, &ordinal) != 2 || ordinal <= 0) {
            Fault("unreadable definition line", line);
            continue;
        }
        strcpy(plain, decorated);
        at = strchr(plain, '@');
        if (at != NULL) *at = '\0';
        ++g_checked;
        {
            FARPROC byName = GetProcAddress(module, plain);
            FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
            if (byName == NULL) Fault("not exported under its plain name", plain);
            else if (byName != byOrdinal) Fault("not at the ordinal of the definition", plain);
            if (at != NULL && GetProcAddress(module, decorated) != NULL)
                Fault("exported under its decorated name", decorated);
        }
    }
    fclose(f);
}

static void CheckOldRoutine(HMODULE pd, const char* name, int ordinal, unsigned char* image)
{
    /* Through a plain function pointer type, as every GetProcAddress client does. */
    PFN_NTGTEN_takePicture_Old routine = (PFN_NTGTEN_takePicture_Old)(void (*)(void))GetProcAddress(pd, name);
    ++g_checked;
    if (routine == NULL) {
        Fault("GetProcAddress does not find", name);
        return;
    }
    if ((void (*)(void))routine != (void (*)(void))GetProcAddress(pd, MAKEINTRESOURCEA(ordinal))) {
        Fault("not at its ordinal", name);
        return;
    }
    /* No scanner is open: the routine answers at once, through the declared
     * stdcall type (a wrong convention would unbalance the 32-bit stack). */
    {
        NTGTEN_RESULT r = routine(image, FALSE);
        printf("%s (ordinal %d) -> %d\n", name, ordinal, (int)r);
        if (r != NTGTEN_ERR_NOT_READY) Fault("unexpected result without an open scanner", name);
    }
}

/* As the README for integrators declares it. */
typedef NTGTEN_RESULT (NTGTEN_CALL *CheckDeviceCall)(NTGTEN_BOOL flag);

/* KLIXu.dll came from `folder`, and the scanner library of that folder
 * answers NTGTEN_MAIN_CheckDevice. */
static void CheckSubfolder(HMODULE pd, HMODULE u, const char* folder)
{
    char loaded[MAX_PATH];
    CheckDeviceCall check = (CheckDeviceCall)(void (*)(void))GetProcAddress(pd, "NTGTEN_MAIN_CheckDevice");
    NTGTEN_RESULT r;
    ++g_checked;
    GetModuleFileNameA(u, loaded, sizeof loaded);
    printf("KLIXu.dll loaded from %s\n", loaded);
    if (_strnicmp(loaded, folder, strlen(folder)) != 0 || strchr(loaded + strlen(folder), '\\') != NULL)
        Fault("KLIXu.dll is not the one of the subfolder", loaded);
    if (check == NULL) {
        Fault("GetProcAddress does not find", "NTGTEN_MAIN_CheckDevice");
        return;
    }
    r = check(TRUE);
    printf("NTGTEN_MAIN_CheckDevice(TRUE) -> %d\n", (int)r);
    if (r != NTGTEN_OK) Fault("no scanner through the subfolder's scanner library", "NTGTEN_MAIN_CheckDevice");
}

int main(int argc, char** argv)
{
    char folder[MAX_PATH + 64];
    char path[MAX_PATH + 64];
    wchar_t widePath[MAX_PATH + 64];
    HMODULE pd;
    HMODULE u;
    unsigned char* image = (unsigned char*)malloc(NTGTEN_MAX_IMAGE_BYTES);
    OwnFolder(folder, MAX_PATH);
    if (argc > 1) {
        strcat(folder, argv[1]);
        strcat(folder, "\\");
    }
    sprintf(path, "%sKLIX_PD.dll", folder);
    MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH + 64);
    /* From a subfolder: its full path, and the search for what it imports
     * (KLIXu.dll) starting in its own folder. */
    pd = argc > 1 ? LoadLibraryExW(widePath, NULL, LOAD_WITH_ALTERED_SEARCH_PATH) : LoadLibraryA(path);
    if (pd == NULL || image == NULL) {
        printf("FAULT: cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
        return 1;
    }
    u = GetModuleHandleA("KLIXu.dll");
    if (u == NULL) {
        printf("FAULT: KLIX_PD.dll did not bring KLIXu.dll\n");
        return 1;
    }
    CheckDefinition(pd, folder, "KLIX_PD.def");
    CheckDefinition(u, folder, "KLIXu.def");
    CheckOldRoutine(pd, "@NTGTEN_FINGER_takePicture_Old$qqspuci", 5, image);
    CheckOldRoutine(pd, "@NTGTEN_PALM_takePicture_Old$qqspuci", 11, image);
    if (argc > 1) CheckSubfolder(pd, u, folder);
    printf("bundle probe: %d names checked, %d fault(s)\n", g_checked, g_faults);
    fflush(stdout);
    free(image);
    /* The libraries stay loaded: the process ends here. */
    return g_checked >= 2 + 24 + 66 + (argc > 1) && g_faults == 0 ? 0 : 1;
}
