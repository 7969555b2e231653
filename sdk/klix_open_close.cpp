// Opening and closing devices, and unloading the scanner library: the
// KLIX_ exports that create and destroy device objects.
#include "KLIX_API.h"
#include "device_close.h"
#include "device_handles.h"
#include "device_record.h"
#include "dry_mode.h"
#include "klix_forward.h"
#include "klix_guard.h"
#include "library_events.h"
#include "mem_mgr.h"
#include "module_path.h"
#include "scanner_identity.h"
#include "sent_message_wait.h"
#include <string>

namespace {

// How often an open (or an init-progress query) looks the named scanner up
// again when the library's list changed under it: a scanner plugged in or
// pulled during the call renumbers the library's indices.
const int kLookUps = 3;

bool SameScanner(const TScannerName& a, const TScannerName& b) {
    return a.szSerial == b.szSerial && a.szModelCode == b.szModelCode;
}

// The library lists the named scanner at its real index now.
bool StillThere(const TScannerName& name) {
    TScannerName there;
    return g_IBScanDeviceInfo->ReadScannerAt(name.nRealIndex, &there) == 0 && SameScanner(there, name);
}

// The folder handed to IBSU_OpenDeviceEx, which takes an 8-bit text: KLIXu's
// folder in the system's code page, or its short form when a character has
// no counterpart there; false when neither names the folder exactly.
bool OpenExFolder(std::string* folder) {
    if (FolderAs8Bit(ModuleFolderW(), folder)) return true;
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : the folder has no 8-bit name for IBSU_OpenDeviceEx()\n");
    return false;
}

int OpenAt(TIBScanIF* object, int realIndex) {
    if (g_bOpenEx) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call IBSU_OpenDeviceEx()\n");
        std::string folder;
        return OpenExFolder(&folder) ? object->IBSU_OpenDeviceEx(realIndex, folder.c_str())
                                     : KLIX_ERR_DEVICE_OPEN_FAILED;
    }
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call IBSU_OpenDevice()\n");
    return object->IBSU_OpenDevice(realIndex);
}

// A new device object with its token; null (and the status) when there is
// no memory, it bound nothing, or no token is left.
TIBScanIF* NewDeviceObject(int* status) {
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : new TIBScanIF\n");
    TIBScanIF* object = new ("uKLIX_API", 482) TIBScanIF(g_IBScanDeviceInfo->GetModule());
    if (!object) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : new TIBScanIF failed, no memory\n");
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : device->GetValid() is false -> delete device\n");
        *status = KLIX_ERR_NO_MEMORY;
        return nullptr;
    }
    if (!object->GetValid()) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : device->GetValid() is false -> delete device\n");
        delete object;
        *status = KLIX_ERR_NOT_VALID;
        return nullptr;
    }
    if (!handles::Enter(object)) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : every device handle of the process is used -> delete device\n");
        delete object;
        *status = KLIX_ERR_NO_MEMORY;
        return nullptr;
    }
    return object;
}

// Records an opened object on its scanner's entry (and sends the dry mode
// after an open), hands its handle to the caller's slot, then lets it work. The handle is in the caller's slot
// before any event can report it; a scanner that left the list meanwhile
// fails the open (its object is destroyed, the slot emptied): no event ever
// names a handle that its opening call did not return.
int Publish(TIBScanIF* object, const TScannerName* name, bool dryMode, KLIX_HANDLE* device, const char* function) {
    try {
        g_IBScanDeviceInfo->SetDeviceHandle(name, object);
    } catch (...) {
        delete object;  // not recorded anywhere: closed and gone again
        throw;
    }
    if (dryMode) ApplyDryMode(object);
    *device = handles::TokenOf(object);
    // Before the object goes live: no other thread can close it yet.
    if (name) TraceOpenedScanner(function, object, *name, *device);
    if (g_IBScanDeviceInfo->FinishOpen(object)) return 0;
    DebugPrint(1, "[KLIX] %s() : the scanner left during the open -> delete device\n", function);
    *device = nullptr;
    delete object;
    return KLIX_ERR_DEVICE_OPEN_FAILED;
}

// Which scanner a library open reached. The library's open takes an index,
// and that index may name another scanner by the time the library acts: a
// plug-in or pull renumbers. Before the open, the scanner at the index was
// the one named; the one there after it tells which scanner the library
// opened when it is the same, or when the scanner's product name (the one
// thing the library tells of an open handle) rules the other out.
enum class Reached { Named, Other, Unsure };

// The model code of the scanner an open handle reaches; empty when the
// library does not tell.
std::string ModelCodeOfHandle(const TIBScanIF* object) {
    char product[128] = {};
    if (object->Call(DeviceEntry::IBSU_GetProperty, 0, product) != 0) return std::string();
    product[sizeof product - 1] = '\0';
    return ModelCodeOf(product);
}

Reached WhichOpened(const TIBScanIF* object, const TScannerName& name) {
    TScannerName there;
    const bool read = g_IBScanDeviceInfo->ReadScannerAt(name.nRealIndex, &there) == 0;
    if (read && SameScanner(there, name)) return Reached::Named;
    // Another scanner (or none readable) sits at the index now: the library
    // opened either the one named or that one.
    if (!read || there.szModelCode == name.szModelCode) return Reached::Unsure;
    const std::string opened = ModelCodeOfHandle(object);
    if (opened == name.szModelCode) return Reached::Named;
    return opened == there.szModelCode ? Reached::Other : Reached::Unsure;
}

// Opens the scanner the client named (entry `index` of the list, or the
// scanner `byName`) with a new device object, into `device`. The library's
// index of it may change during the call: the scanner at that index must be
// the one named before the open, and must be the one opened after it;
// otherwise what was opened is closed and the scanner looked up again. An
// open that cannot be told to have reached the scanner named fails: no
// handle may reach another scanner. No device object survives a failed open.
int OpenNamed(int index, const TScannerName* byName, KLIX_HANDLE* device) {
    int status = 0;
    TIBScanIF* object = NewDeviceObject(&status);
    if (!object) return status;
    TScannerName name;
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call g_IBScanDeviceInfo->GetDeviceRealIndex(%d)\n", index);
    if (byName) name = *byName;
    else g_IBScanDeviceInfo->GetDeviceRealIndex(index, &name);
    if (name.nRealIndex < 0) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : realDeviceIndex is -1 -> delete device\n");
        delete object;
        // Scanners are there, but the library refused their information.
        if (g_IBScanDeviceInfo->InfoRefused()) return KLIX_ERR_DEVICE_INFO_REFUSED;
        return KLIX_ERR_DEVICE_OPEN_FAILED;
    }
    for (int lookUp = 0;; ++lookUp) {
        if (!StillThere(name)) {
            DebugPrint(1, "[KLIX] KLIX_OpenDevice() : library index %d is not the scanner named -> look it up again\n",
                       name.nRealIndex);
        } else {
            if (!object && !(object = NewDeviceObject(&status))) return status;
            status = OpenAt(object, name.nRealIndex);
            const Reached reached = WhichOpened(object, name);
            if (status == 0 && reached == Reached::Named) {
                DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call g_IBScanDeviceInfo->SetDeviceHandle()\n");
                return Publish(object, &name, true, device, "KLIX_OpenDevice");
            }
            if (status != 0 && reached == Reached::Named) {
                DebugPrint(1, "[KLIX] KLIX_OpenDevice() : device open fail -> delete device\n");
                delete object;
                return KLIX_ERR_DEVICE_OPEN_FAILED;
            }
            DebugPrint(1, "[KLIX] KLIX_OpenDevice() : library index %d %s the scanner named (open %d) -> delete "
                          "device, look it up again\n",
                       name.nRealIndex, reached == Reached::Other ? "was not" : "may not have been", status);
            delete object;  // closes what it opened
            object = nullptr;
        }
        if (lookUp + 1 >= kLookUps || !g_IBScanDeviceInfo->LookUpAgain(&name)) {
            DebugPrint(1, "[KLIX] KLIX_OpenDevice() : the scanner named is not listed -> device open fail\n");
            delete object;
            return KLIX_ERR_DEVICE_OPEN_FAILED;
        }
    }
}

int LoadFailure(const char* function, int status) {
    DebugPrint(1, "[KLIX] %s() : Library module loading failed !!! \n", function);
    return status;
}

// KLIX_OpenDevice's work after its checks, for an index or a named scanner.
int OpenDeviceChecked(int index, const TScannerName* byName, KLIX_HANDLE* device) {
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() ----<<\n");
    KLIX_HANDLE opened = nullptr;
    const int status = OpenNamed(index, byName, &opened);
    // Written last, so that nothing thrown after it leaves a handle behind.
    if (status == 0) *device = opened;
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() ---->>\n");
    return status;
}

// KLIX_BGetInitProgress's library call, for the scanner named by `index`:
// when the library reports it finished, the scanner at the real index asked
// must still be the one named (else it is looked up again).
int InitProgressOfNamed(int index, BOOL* complete, int* libraryHandle, int* progress, bool* finished,
                        TScannerName* name) {
    const bool named = g_IBScanDeviceInfo->GetDeviceRealIndex(index, name) >= 0;
    for (int lookUp = 0;; ++lookUp) {
        *libraryHandle = -1;
        const int status = g_IBScanDeviceInfo->Call(LibraryEntry::IBSU_BGetInitProgress, named ? name->nRealIndex : -1,
                                                    complete, libraryHandle, progress);
        *finished = status == 0 && complete && *complete == 1;
        if (!*finished || !named || StillThere(*name)) return status;
        DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() : library index %d is not the scanner named -> look it up again\n",
                   name->nRealIndex);
        if (lookUp + 1 >= kLookUps || !g_IBScanDeviceInfo->LookUpAgain(name)) {
            DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() : the scanner named is not listed\n");
            *complete = FALSE;
            *finished = false;
            return KLIX_ERR_DEVICE_OPEN_FAILED;
        }
    }
}

}  // namespace

extern "C" {

int WINAPI KLIX_OpenDevice(int index, KLIX_HANDLE* device) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        if (!device || *device) {
            DebugPrint(1, "[KLIX] KLIX_OpenDevice() : IBSU_ERR_INVALID_ACCESS_POINTER \n");
            return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        if (int status = EnsureLibraryLoaded()) return LoadFailure(name, status);
        return OpenDeviceChecked(index, nullptr, device);
    });
}

int WINAPI KLIX_OpenDeviceSerial(const char* serial, KLIX_HANDLE* device) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        if (!device || *device) {
            DebugPrint(1, "[KLIX] KLIX_OpenDeviceSerial() : IBSU_ERR_INVALID_ACCESS_POINTER \n");
            return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        if (int status = EnsureLibraryLoaded()) return LoadFailure(name, status);
        // The scanner is named by its serial text from here on, not by the
        // position it had when it was looked up.
        TScannerName scanner;
        const int index = serial ? g_IBScanDeviceInfo->GetDeviceIndexBySerial(serial, &scanner) : -1;
        if (index < 0) {
            DebugPrint(1, "[KLIX] KLIX_OpenDeviceSerial() : serial not listed\n");
            return static_cast<int>(KLIX_ERR_DEVICE_NOT_FOUND);
        }
        return OpenDeviceChecked(index, &scanner, device);
    });
}

int WINAPI KLIX_BGetInitProgress(int index, BOOL* complete, KLIX_HANDLE* device, int* progress) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        if (int status = EnsureLibraryLoaded()) return LoadFailure(name, status);
        DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() ----<<\n");
        TScannerName scanner;
        int libraryHandle = -1;
        bool finished = false;
        int status = InitProgressOfNamed(index, complete, &libraryHandle, progress, &finished, &scanner);
        if (device) *device = nullptr;
        // A finished scanner gets a device object only when the caller can
        // receive its handle; otherwise nobody could ever close it. A scanner
        // that already has one (opened by KLIX_OpenDevice, or an earlier
        // call) keeps it: a second owner of one library handle would close
        // it under the first.
        if (finished && device) {
            if (TIBScanIF* existing = g_IBScanDeviceInfo->FindDeviceByHandle(libraryHandle)) {
                DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() : device object of handle %d exists\n", libraryHandle);
                *device = handles::TokenOf(existing);
            } else if (TIBScanIF* object =
                           new ("uKLIX_API", 612) TIBScanIF(g_IBScanDeviceInfo->GetModule(), libraryHandle)) {
                if (handles::Enter(object)) {
                    status = Publish(object, scanner.nRealIndex >= 0 ? &scanner : nullptr, false, device, name);
                } else {
                    DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() : every device handle of the process is used\n");
                    delete object;
                    status = KLIX_ERR_NO_MEMORY;
                }
            } else {
                // The scanner stays open in the library: a later call that
                // finds memory makes its object.
                DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() : new TIBScanIF failed, no memory\n");
                status = KLIX_ERR_NO_MEMORY;
            }
        }
        DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() ---->>\n");
        return status;
    });
}

int WINAPI KLIX_CloseDevice(KLIX_HANDLE device) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        if (!device) {
            DebugPrint(1, "[KLIX] KLIX_CloseDevice() : Invalid handle\n");
            return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        if (int status = EnsureLibraryLoaded()) {
            DebugPrint(1, "[KLIX] KLIX_CloseDevice() : DLL file loading fail\n");
            return status;
        }
        DebugPrint(1, "[KLIX] KLIX_CloseDevice() ---<<\n");
        // Taken for this close alone: a handle closed already (by the event-0
        // client, CloseAllDevice or another close), never opened or of an
        // unloaded library is not touched. While the event-0 client on
        // another thread is handed this object, the close waits for it to
        // return (unless this thread handles a message that client may have
        // sent: then it takes the object at once).
        const bool replying = ReplyingToSentMessage();
        TIBScanIF* object = nullptr;
        for (;;) {
            const handles::Claim claim = handles::ClaimToken(device, replying || ProcessEnding(), &object);
            if (claim == handles::Claim::Claimed) break;
            if (claim == handles::Claim::NotLive) {
                DebugPrint(1, "[KLIX] KLIX_CloseDevice() : handle not known (closed already)\n");
                DebugPrint(1, "[KLIX] KLIX_CloseDevice() --->>\n");
                return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
            }
            WaitStepDispatchingSentMessages();
        }
        CloseClaimed(object, CloseOrder::CloseThenDestroy, true);
        DebugPrint(1, "[KLIX] KLIX_CloseDevice() --->>\n");
        return 0;
    });
}

int WINAPI KLIX_CloseAllDevice(void) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        DebugPrint(1, "[KLIX] KLIX_CloseAllDevice() ---<<\n");
        if (int status = EnsureLibraryLoaded()) return LoadFailure(name, status);
        if (int refused = RefusedInsideCallbacks(name)) return refused;
        TFrameScope frame(FrameKind::LibraryWork, g_IBScanDeviceInfo);
        g_IBScanDeviceInfo->CloseAllDevice();
        DebugPrint(1, "[KLIX] KLIX_CloseAllDevice() ---->>\n");
        return 0;
    });
}

int WINAPI KLIX_UnloadLibrary(void) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        DebugPrint(1, "[KLIX] KLIX_UnloadLibrary() ----<<\n");
        if (int refused = RefusedInsideCallbacks(name)) return refused;
        TFrameScope frame(FrameKind::LibraryWork, nullptr);
        if (g_IBScanDeviceInfo) {
            StopLibraryEvents();
            g_IBScanDeviceInfo->CloseAllDevice();
            DebugPrint(1, "[KLIX] KLIX_UnloadLibrary : CloseAllDevice()\n");
            g_IBScanDeviceInfo->IBSU_UnloadLibrary();
            DebugPrint(1, "[KLIX] KLIX_UnloadLibrary : IBSU_UnloadLibrary()\n");
        }
        UnloadRegistry();
        DebugPrint(1, "[KLIX] KLIX_UnloadLibrary() ---->>\n");
        return 0;
    });
}

}  // extern "C"
