/*
 * Turns the text of recorded KLIX_ calls back into typed calls on a loaded KLIXu.dll and keeps
 * each answer beside the recorded line. RerunExports drives one TRerun through Load, Run and
 * Finish, in that order. Make finds a call's row in kExports, whose Invoke instantiation has TArgs
 * build the parameters, calls the export and reads the outputs back. Callbacks arrive through
 * g_rerun at OnEvent, which makes the calls recorded inside the same occurrence of that event.
 * Such a call can start while another is still running, so FLock guards the shared maps but is not
 * held across a call into the DLL.
 */
#include "klix_rerun.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <type_traits>

#include "KLIX_API.h"
#include "ibsim_control.h"
#include "rec_kinds.h"
#include "rec_text.h"
#include "recorded_words.h"

namespace {

class TRerun;
// The callbacks are plain functions that ignore their context argument, so they find the run
// through this pointer. It must be set before a callback can be registered, and it allows one run
// at a time.
TRerun* g_rerun = nullptr;

// An export of a loaded module as its declared type; null when missing.
template <typename Fn>
Fn ExportOf(HMODULE module, const char* name) {
    // A null module gives null too, so a caller needs one test for both a missing DLL and a
    // missing export.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}
int g_contextMarker = 0;  // the address handed as the client's context

// Declared here because CallbackFor takes their addresses; the bodies call into TRerun and so have
// to follow the whole class.
void WINAPI OnDeviceCount(KLIX_HANDLE, int, void*);
void WINAPI OnInitProgress(int, void*, int);
template <int E>
void WINAPI OnBare(KLIX_HANDLE, void*);
template <int E>
void WINAPI OnWord(KLIX_HANDLE, void*, int);
void WINAPI OnPreview(KLIX_HANDLE, void*, IBSU_ScanImage);
void WINAPI OnResult(KLIX_HANDLE, void*, IBSU_ScanImage, intptr_t, intptr_t, intptr_t);
void WINAPI OnQuality(KLIX_HANDLE, void*, const int*, int);
void WINAPI OnResultEx(KLIX_HANDLE, void*, int, IBSU_ScanImage, int, int, int, const IBSU_ScanImage*, void*);

// This program's callback of an event, with the client's declaration.
void* CallbackFor(int event) {
    // The number a callback reports must be the number it was registered for, since OnEvent looks
    // up the recorded event lines by it. The signature must fit as well: under WINAPI a 32-bit
    // callback removes its own arguments from the stack, so a wrong parameter list would corrupt
    // the caller's.
    switch (event) {
    case 0: return reinterpret_cast<void*>(&OnDeviceCount);
    case 8: return reinterpret_cast<void*>(&OnInitProgress);
    case 1: return reinterpret_cast<void*>(&OnBare<1>);
    case 2: return reinterpret_cast<void*>(&OnPreview);
    case 3: return reinterpret_cast<void*>(&OnWord<3>);
    case 4: return reinterpret_cast<void*>(&OnWord<4>);
    case 5: return reinterpret_cast<void*>(&OnResult);
    case 6: return reinterpret_cast<void*>(&OnQuality);
    case 7: return reinterpret_cast<void*>(&OnWord<7>);
    case 9: return reinterpret_cast<void*>(&OnWord<9>);
    case 11: return reinterpret_cast<void*>(&OnWord<11>);
    case 12: return reinterpret_cast<void*>(&OnResultEx);
    case 13: return reinterpret_cast<void*>(&OnWord<13>);
    // Other numbers, and a call line too short to name its event, get a callback that reports
    // event -1.
    default: return reinterpret_cast<void*>(&OnWord<-1>);
    }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// What the arguments of one call are made of, kept until the call returned.
class TArgs {
public:
    // The handle map is taken by reference: NoteHandles adds to it, and Make reads the additions
    // after the call.
    TArgs(const std::wstring& dir, std::map<std::string, KLIX_HANDLE>& handles, HWND window)
        : FDir(dir), FHandles(handles), FWindow(window) {}

    template <typename T>
    T Number(const std::string& token) {
        // Read as 64 bits and then narrowed, so one path serves signed and unsigned parameters:
        // 4294967295 stays itself in a DWORD and becomes -1 in an int.
        long long v = 0;
        rec::ParseInteger(token, &v);
        return static_cast<T>(v);
    }

    IBSU_ScanImage Image(const std::string& token) {
        IBSU_ScanImage image{};
        rec::ImageShape shape;
        // A token that is no image gives an all-zero structure with a null buffer.
        if (!rec::ParseImageToken(token, &shape)) return image;
        image.width = shape.width;
        image.height = shape.height;
        image.pitch = static_cast<int32_t>(shape.width);
        image.bits_per_pixel = static_cast<uint8_t>(shape.bits);
        // The 1ull widens the product to 64 bits before the comparison; in 32 bits, 65536 x 65536
        // would wrap to 0 and pass. The limit is 67108864 bytes. An image of 800 x 750 gets 600000
        // bytes of 255, one per pixel, which agrees with the pitch set above.
        if (shape.hash != "null" && shape.width * 1ull * shape.height <= (64ull << 20))
            image.buffer = Bytes(static_cast<std::size_t>(shape.width) * shape.height, 255);
        return image;
    }

    // Builds what a pointer parameter points at, chosen by the letter of its kind. FillWord has
    // already turned a recorded NULL into a null pointer, so this runs for parameters that had a
    // value. Apart from handles, the window and the static addresses, the memory belongs to this
    // object and lasts until it is destroyed.
    void* Pointer(const rec::Kind& kind, const std::string& name, std::size_t index, const rec::CallLine& call) {
        // The conditional yields a temporary copy, and binding it to a const reference keeps it
        // alive to the end of the method.
        const std::string& token = index < call.args.size() ? call.args[index] : std::string("NULL");
        switch (kind.letter) {
        case 's':
        case 'f': {
            std::string text;
            bool cut = false;
            rec::ParseQuoted(token, &text, &cut);
            if (kind.letter == 'f') {
                // Files are written into the work folder, under their own name.
                const std::size_t slash = text.find_last_of("\\/");
                // A recorded C:\scans\a.png becomes a.png here, so a replay does not write to the
                // recorded path. The folder is put in front without a separator, so FDir has to
                // end in one.
                const std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
                text = Utf8(FDir) + file;
            }
            // The pointer goes to the element inside the deque, so the text must be stored before
            // c_str() is taken.
            FTexts.push_back(text);
            return const_cast<char*>(FTexts.back().c_str());
        }
        case 'H':
            if (kind.second == 'O') {
                // The export writes its new handle into this slot. The parameter index is kept
                // with it so that NoteHandles can tell which output it was.
                FHandleSlots.push_back(std::make_pair(index, static_cast<KLIX_HANDLE>(nullptr)));
                return &FHandleSlots.back().second;
            } else {
                auto it = FHandles.find(token);
                if (it != FHandles.end()) return it->second;
                // A handle no recorded call got: the same number, which names
                // no open scanner now either.
                long long raw = 0;
                // The token's first character is skipped: one character followed by 3 gives the
                // pointer value 3.
                if (token.size() > 1) rec::ParseInteger(token.substr(1), &raw);
                return reinterpret_cast<void*>(static_cast<uintptr_t>(raw));
            }
        case 'o': return Bytes(4, 0);
        case 't':
        case 'R': return Bytes(static_cast<std::size_t>(kind.size), 0);
        case 'M': return Bytes(sizeof(IBSU_ScanImage), 0);
        case 'P': {
            unsigned w = 0, h = 0;
            int pitch = 0;
            // A token that does not match leaves the three values 0, which ends in a one-byte
            // buffer. A negative pitch counts by its size: 800x750 with pitch -1024 has rows of
            // 1024 bytes and needs 768000.
            std::sscanf(token.c_str(), "pixels(%ux%u,p%d", &w, &h, &pitch);
            const std::size_t row = std::max<std::size_t>(w, static_cast<std::size_t>(pitch < 0 ? -pitch : pitch));
            return row * h <= (64u << 20) ? Bytes(std::max<std::size_t>(row * h, 1), 255) : Bytes(1, 255);
        }
        default:
            // The function to register depends on the event number, which is the parameter before
            // it.
            if (name == "KLIX_RegisterCallbacks" && index == 2)
                return CallbackFor(call.args.size() > 1 ? Number<int>(call.args[1]) : -1);
            if (name == "KLIX_RegisterCallbacks" && index == 3) return &g_contextMarker;
            if (name == "KLIX_CreateClientWindow" && index == 1) return FWindow;
            if (name == "KLIX_FreeMemory") return nullptr;  // a block of the library's: none is held here
            // One zeroed mebibyte, 1048576 bytes.
            return Bytes(1 << 20, 0);  // an output buffer whose size the library decides
        }
    }

    // The handles the call wrote, for the recorded ones they stand for.
    void NoteHandles(const rec::CallLine& call, const char* kinds) {
        // Counts output parameters, because call.outs lists outputs alone while the loop index
        // counts all parameters. With a plain number, an output number and an output handle, the
        // handle is parameter 2 but outs[1].
        std::size_t out = 0;
        for (int i = 0; i < rec::KindCount(kinds); ++i) {
            const rec::Kind kind = rec::KindAt(kinds, i);
            if (!rec::IsOutput(kind)) continue;
            if (kind.letter == 'H') {
                // A slot still null means the call gave no handle, and then the recorded token
                // keeps what it stood for. A token seen again takes the newer handle.
                for (const auto& slot : FHandleSlots)
                    if (slot.first == static_cast<std::size_t>(i) && slot.second && out < call.outs.size())
                        FHandles[call.outs[out]] = slot.second;
            }
            ++out;
        }
    }

private:
    void* Bytes(std::size_t size, unsigned char fill) {
        FBuffers.emplace_back(size, fill);
        return FBuffers.back().data();
    }

    std::wstring FDir;
    std::map<std::string, KLIX_HANDLE>& FHandles;
    HWND FWindow;
    // These three are deques because adding at the end leaves existing elements where they are. In
    // a vector, growth would move the strings and slots whose addresses were already handed out as
    // parameters.
    std::deque<std::string> FTexts;
    std::deque<std::vector<unsigned char>> FBuffers;
    std::deque<std::pair<std::size_t, KLIX_HANDLE>> FHandleSlots;
};

template <std::size_t I, typename Tuple>
void FillWord(Tuple& params, const char* kinds, const std::string& name, const rec::CallLine& call, TArgs& args) {
    using T = std::tuple_element_t<I, Tuple>;
    // A recorded line with fewer arguments than the declaration counts as NULL for the rest, which
    // gives null pointers.
    const std::string token = I < call.args.size() ? call.args[I] : std::string("NULL");
    T& word = std::get<I>(params);
    if constexpr (std::is_same<T, IBSU_ScanImage>::value) {
        word = args.Image(token);
    } else if constexpr (std::is_floating_point<T>::value) {
        double v = 0;
        rec::ParseReal(token, &v);
        word = static_cast<T>(v);
    } else if constexpr (std::is_integral<T>::value) {
        word = args.Number<T>(token);
    } else if constexpr (std::is_pointer<T>::value) {
        // The C-style cast is needed because T may be a callback type, and static_cast does not
        // convert void* to a function pointer.
        word = token == "NULL" ? nullptr : (T)(args.Pointer(rec::KindAt(kinds, static_cast<int>(I)), name, I, call));
    }
}

// Expands to one FillWord per parameter, from left to right. The void casts keep the compiler
// quiet for exports without parameters, where the pack is empty.
template <typename Tuple, std::size_t... I>
void FillWords(Tuple& params, const char* kinds, const std::string& name, const rec::CallLine& call, TArgs& args,
               std::index_sequence<I...>) {
    (void)kinds;
    (void)args;
    (FillWord<I>(params, kinds, name, call, args), ...);
}

// Makes one recorded call again through the export at `address`.
template <typename Fn>
void Invoke(FARPROC address, const rec::CallLine& call, TArgs& args, RerunCall* made) {
    using Traits = recorder::CallTraits<Fn>;
    // The braces zero the parameters, so a word FillWord leaves alone has a defined value.
    typename Traits::Params params{};
    const char* kinds = rec::KindsOf(call.name.c_str());
    if (!kinds) kinds = "";
    FillWords(params, kinds, call.name, call, args, std::make_index_sequence<std::tuple_size<typename Traits::Params>::value>{});
    // The type comes from the declaration in the header, so it must match the DLL's calling
    // convention and parameter sizes; nothing checks that at run time.
    const Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
    if constexpr (std::is_void<typename Traits::Result>::value) {
        std::apply(fn, params);
        made->status = "void";
    } else {
        // Widened to long long before printing, so a signed -1 reads -1 and an unsigned 4294967295
        // keeps its value.
        made->status = std::to_string(static_cast<long long>(std::apply(fn, params)));
    }
    made->made = true;
    // Read after the call and while args still lives, because the parameters point into its
    // buffers.
    const std::string outs = recorder::CallOuts(kinds, params);
    // The first four characters of the text are not part of the tokens; a text no longer than that
    // leaves outs empty.
    if (outs.size() > 4) made->outs = rec::SplitTokens(outs.substr(4));
    args.NoteHandles(call, kinds);
}

using Invoker = void (*)(FARPROC, const rec::CallLine&, TArgs&, RerunCall*);

// Pairs an export's name with the Invoke made for its type, so calls with different signatures can
// be chosen by a name known only at run time.
struct ExportRow {
    const char* name;
    Invoker invoke;
};

// The name and the type come from the same word, so a row cannot pair one export's name with
// another's signature. decltype does not evaluate its operand, so the table itself needs no link
// to KLIXu.
#define KLIX_RERUN_ROW(fn) {#fn, &Invoke<decltype(&fn)>}
// An export without a row here is not made again: Make reports its calls as having no export, even
// if the DLL has it.
const ExportRow kExports[] = {
    KLIX_RERUN_ROW(LoadLibraryModule), KLIX_RERUN_ROW(UnloadLibraryModule), KLIX_RERUN_ROW(KLIX_GetSDKVersion),
    KLIX_RERUN_ROW(KLIX_GetDevVersion), KLIX_RERUN_ROW(KLIX_GetDeviceCount), KLIX_RERUN_ROW(KLIX_GetDeviceDescription),
    KLIX_RERUN_ROW(KLIX_GetDeviceSerial), KLIX_RERUN_ROW(KLIX_RegisterCallbacks), KLIX_RERUN_ROW(KLIX_ReleaseCallbacks),
    KLIX_RERUN_ROW(KLIX_OpenDevice), KLIX_RERUN_ROW(KLIX_OpenDeviceSerial), KLIX_RERUN_ROW(KLIX_BGetInitProgress),
    KLIX_RERUN_ROW(KLIX_CloseDevice), KLIX_RERUN_ROW(KLIX_CloseAllDevice), KLIX_RERUN_ROW(KLIX_UnloadLibrary),
    KLIX_RERUN_ROW(KLIX_IsDeviceOpened), KLIX_RERUN_ROW(KLIX_GetProperty), KLIX_RERUN_ROW(KLIX_SetProperty),
    KLIX_RERUN_ROW(KLIX_IsCaptureAvailable), KLIX_RERUN_ROW(KLIX_BeginCaptureImage),
    KLIX_RERUN_ROW(KLIX_CancelCaptureImage), KLIX_RERUN_ROW(KLIX_IsCaptureActive),
    KLIX_RERUN_ROW(KLIX_TakeResultImageManually), KLIX_RERUN_ROW(KLIX_GetContrast), KLIX_RERUN_ROW(KLIX_SetContrast),
    KLIX_RERUN_ROW(KLIX_SetLEOperationMode), KLIX_RERUN_ROW(KLIX_GetLEOperationMode),
    KLIX_RERUN_ROW(KLIX_IsTouchedFinger), KLIX_RERUN_ROW(KLIX_GetOperableLEDs), KLIX_RERUN_ROW(KLIX_GetLEDs),
    KLIX_RERUN_ROW(KLIX_SetLEDs), KLIX_RERUN_ROW(KLIX_BGetImage), KLIX_RERUN_ROW(KLIX_BGetImageEx),
    KLIX_RERUN_ROW(KLIX_BGetClearPlatenAtCapture), KLIX_RERUN_ROW(KLIX_BGetRollingInfo),
    KLIX_RERUN_ROW(KLIX_CreateClientWindow), KLIX_RERUN_ROW(KLIX_DestroyClientWindow),
    KLIX_RERUN_ROW(KLIX_GetClientWindowProperty), KLIX_RERUN_ROW(KLIX_SetClientDisplayProperty),
    KLIX_RERUN_ROW(KLIX_SetClientWindowOverlayText), KLIX_RERUN_ROW(KLIX_GetNFIQScore),
    KLIX_RERUN_ROW(KLIX_ShowOverlayObject), KLIX_RERUN_ROW(KLIX_ShowAllOverlayObject),
    KLIX_RERUN_ROW(KLIX_RemoveOverlayObject), KLIX_RERUN_ROW(KLIX_RemoveAllOverlayObject),
    KLIX_RERUN_ROW(KLIX_AddOverlayText), KLIX_RERUN_ROW(KLIX_ModifyOverlayText), KLIX_RERUN_ROW(KLIX_AddOverlayLine),
    KLIX_RERUN_ROW(KLIX_ModifyOverlayLine), KLIX_RERUN_ROW(KLIX_AddOverlayQuadrangle),
    KLIX_RERUN_ROW(KLIX_ModifyOverlayQuadrangle), KLIX_RERUN_ROW(KLIX_AddOverlayShape),
    KLIX_RERUN_ROW(KLIX_ModifyOverlayShape), KLIX_RERUN_ROW(KLIX_RedrawClientWindow),
    KLIX_RERUN_ROW(KLIX_GetOperableBeeper), KLIX_RERUN_ROW(KLIX_SetBeeper), KLIX_RERUN_ROW(KLIX_GenerateZoomOutImage),
    KLIX_RERUN_ROW(KLIX_GenerateZoomOutImageEx), KLIX_RERUN_ROW(KLIX_SaveBitmapImage),
    KLIX_RERUN_ROW(KLIX_SaveBitmapMem), KLIX_RERUN_ROW(KLIX_WSQEncodeMem), KLIX_RERUN_ROW(KLIX_WSQEncodeToFile),
    KLIX_RERUN_ROW(KLIX_WSQDecodeMem), KLIX_RERUN_ROW(KLIX_WSQDecodeFromFile), KLIX_RERUN_ROW(KLIX_FreeMemory),
    KLIX_RERUN_ROW(KLIX_SavePngImage), KLIX_RERUN_ROW(KLIX_SaveJP2Image), KLIX_RERUN_ROW(KLIX_CombineImage),
};
#undef KLIX_RERUN_ROW

const ExportRow* RowOf(const std::string& name) {
    for (const ExportRow& row : kExports)
        if (name == row.name) return &row;
    return nullptr;
}

// Holds references to the work folder and the recording and pointers to the recording's calls, so
// both must outlive it and the recording's lists must not change meanwhile.
class TRerun {
public:
    TRerun(const WorkFolder& work, const rec::Recording& recording, bool fast)
        : FWork(work), FRecording(recording), FFast(fast) {
        // Gathers the line numbers under each event number in recorded order; OnEvent picks the
        // k-th of them for the k-th delivery.
        for (const rec::EventLine& event : recording.events) FEventLines[event.event].push_back(event.line);
        for (const rec::CallLine& call : recording.exports) {
            // A non-zero `in` is the line of the event whose callback made the call; zero means
            // the call was made outside callbacks.
            if (call.in) FNested[call.in].push_back(&call);
            else FMain.push_back(&call);
        }
        auto byNumber = [](const rec::CallLine* a, const rec::CallLine* b) { return a->number < b->number; };
        std::stable_sort(FMain.begin(), FMain.end(), byNumber);
        for (auto& entry : FNested) std::stable_sort(entry.second.begin(), entry.second.end(), byNumber);
    }

    bool Load(std::string* error) {
        // With this flag Windows looks for KLIXu's own dependencies first in KLIXu's folder
        // instead of this program's, so a scanner library beside it is the one found. The flag
        // needs a full path.
        FKlixu = LoadLibraryExW((FWork.dir + L"KLIXu.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!FKlixu) {
            *error = "KLIXu.dll of the work folder cannot be loaded (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        WNDCLASSW wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KlixReplayClient";
        RegisterClassW(&wc);
        // Created without WS_VISIBLE and not shown here. It belongs to the thread that runs Load,
        // and Run must be on the same thread for Pump to receive its messages.
        FWindow = CreateWindowExW(0, wc.lpszClassName, L"klix_replay", WS_OVERLAPPEDWINDOW, 0, 0, 640, 640, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        return true;
    }

    void Run() {
        const double first = FMain.empty() ? 0 : FMain.front()->t;
        const DWORD start = GetTickCount();
        for (const rec::CallLine* call : FMain) {
            // Times count from the first call: with the first at 12.5 s, a call at 14.0 s is due
            // 1500 ms after the start. Due times hang on the start, not on the previous call, so a
            // slow call makes the next one late without shifting those after it.
            if (!FFast) WaitUntil(start + static_cast<DWORD>((call->t - first) * 1000));
            Make(*call);
            Pump();
        }
        // Callbacks still under way when the last call returned.
        WaitUntil(GetTickCount() + 200);
    }

    void OnEvent(int event) {
        std::vector<const rec::CallLine*> calls;
        {
            std::lock_guard<std::mutex> hold(FLock);
            // Read and raised under the lock, so two callbacks on different threads cannot take
            // the same occurrence.
            const int k = FDelivered[event]++;
            const std::vector<int>& lines = FEventLines[event];
            // More deliveries than recorded ones have no calls to make.
            if (k >= static_cast<int>(lines.size())) return;
            auto it = FNested.find(lines[static_cast<std::size_t>(k)]);
            if (it == FNested.end()) return;
            calls = it->second;
        }
        // Made after the lock is released: Make takes FLock itself, and std::mutex cannot be taken
        // twice by one thread.
        for (const rec::CallLine* call : calls) Make(*call);
    }

    // Also runs after a failed Load, where the null module simply skips the steps that need it.
    // The report has to be fetched before the replay is stopped and the DLL released.
    void Finish(RerunResult* result) {
        HMODULE simulator = GetModuleHandleW(L"IBScanUltimate.dll");
        const auto report = ExportOf<decltype(&IBSIM_GetReplayReport)>(simulator, "IBSIM_GetReplayReport");
        if (report) {
            // The first call asks for the size without a buffer, the second fills one with a byte
            // to spare for the terminator.
            const int size = report(nullptr, 0);
            std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
            report(&text[0], static_cast<int>(text.size()));
            text.resize(std::strlen(text.c_str()));
            result->simulatorReport = text;
        }
        // Nothing of the recording reaches KLIXu once it is unloaded: the
        // replay ends, and whatever the client left open is closed by the
        // plain simulator.
        if (const auto stop = ExportOf<decltype(&IBSIM_StopReplay)>(simulator, "IBSIM_StopReplay")) stop();
        if (const auto unload = ExportOf<decltype(&KLIX_UnloadLibrary)>(FKlixu, "KLIX_UnloadLibrary")) unload();
        // Destroyed after the unload, because client windows were created with it as their parent.
        if (FWindow) DestroyWindow(FWindow);
        // KLIXu's detach closes its recording.
        if (FKlixu) FreeLibrary(FKlixu);
        FKlixu = nullptr;
        std::lock_guard<std::mutex> hold(FLock);
        // Calls never made: those of callbacks that did not come.
        for (const auto& entry : FNested)
            for (const rec::CallLine* call : entry.second)
                if (!FMadeLines.count(call->line)) {
                    RerunCall missing;
                    missing.recorded = call;
                    missing.why = "its callback (line " + std::to_string(call->in) + ") did not come";
                    FCalls.push_back(missing);
                }
        // Missing calls were added last, and a call made inside a callback can be stored before
        // the outer call that triggered it, so the list is put back in recorded order.
        std::stable_sort(FCalls.begin(), FCalls.end(),
                         [](const RerunCall& a, const RerunCall& b) { return a.recorded->number < b.recorded->number; });
        result->calls = FCalls;
    }

private:
    // Adds exactly one entry for the call, with the answer or with the reason it was not made.
    void Make(const rec::CallLine& call) {
        RerunCall made;
        made.recorded = &call;
        const ExportRow* row = RowOf(call.name);
        FARPROC address = row ? GetProcAddress(FKlixu, call.name.c_str()) : nullptr;
        if (!row || !address) {
            made.why = "KLIXu.dll has no export " + call.name;
        } else {
            // The call works on a copy of the map, so the lock is free while the DLL runs. The
            // call may deliver a callback before it returns, and that callback's own Make needs
            // the lock.
            std::map<std::string, KLIX_HANDLE> handles;
            {
                std::lock_guard<std::mutex> hold(FLock);
                handles = FHandles;
            }
            TArgs args(FWork.dir, handles, FWindow);
            row->invoke(address, call, args, &made);
            std::lock_guard<std::mutex> hold(FLock);
            // Merged entry by entry rather than assigned, so handles that a callback's call added
            // meanwhile stay in the map.
            for (const auto& entry : handles) FHandles[entry.first] = entry.second;
        }
        std::lock_guard<std::mutex> hold(FLock);
        // Noted even when the export is missing, or Finish would list the call a second time.
        FMadeLines.insert(call.line);
        FCalls.push_back(made);
    }

    // Waits, handling the window's messages, until the tick count `until`.
    void WaitUntil(DWORD until) {
        for (;;) {
            Pump();
            // The unsigned difference read as signed survives the tick count's wrap at 2^32: until
            // 100 with the count at 4294967196 gives 200 ms left.
            const long left = static_cast<long>(until - GetTickCount());
            if (left <= 0) return;
            // Returns early when a message arrives, and the loop then handles it and waits for the
            // remainder.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
        }
    }

    void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    const WorkFolder& FWork;
    const rec::Recording& FRecording;
    bool FFast;
    HMODULE FKlixu = nullptr;
    HWND FWindow = nullptr;
    std::mutex FLock;
    std::vector<const rec::CallLine*> FMain;
    // Calls made inside callbacks, by the line number of the recorded event.
    std::map<int, std::vector<const rec::CallLine*>> FNested;
    std::map<int, std::vector<int>> FEventLines;
    // Deliveries of each event so far in this run.
    std::map<int, int> FDelivered;
    // From the recorded handle token to the handle this run got for it.
    std::map<std::string, KLIX_HANDLE> FHandles;
    std::set<int> FMadeLines;
    std::vector<RerunCall> FCalls;
};

void WINAPI OnDeviceCount(KLIX_HANDLE, int, void*) { g_rerun->OnEvent(0); }
void WINAPI OnInitProgress(int, void*, int) { g_rerun->OnEvent(8); }
template <int E>
void WINAPI OnBare(KLIX_HANDLE, void*) {
    g_rerun->OnEvent(E);
}
template <int E>
void WINAPI OnWord(KLIX_HANDLE, void*, int) {
    g_rerun->OnEvent(E);
}
void WINAPI OnPreview(KLIX_HANDLE, void*, IBSU_ScanImage) { g_rerun->OnEvent(2); }
void WINAPI OnResult(KLIX_HANDLE, void*, IBSU_ScanImage, intptr_t, intptr_t, intptr_t) { g_rerun->OnEvent(5); }
void WINAPI OnQuality(KLIX_HANDLE, void*, const int*, int) { g_rerun->OnEvent(6); }
void WINAPI OnResultEx(KLIX_HANDLE, void*, int, IBSU_ScanImage, int, int, int, const IBSU_ScanImage*, void*) {
    g_rerun->OnEvent(12);
}

}  // namespace

// The returned calls point into `recording`, so the caller must keep it as long as the result.
RerunResult RerunExports(const WorkFolder& work, const rec::Recording& recording, bool fast) {
    RerunResult result;
    TRerun rerun(work, recording, fast);
    g_rerun = &rerun;
    // KLIXu reads its KLIX.env (and so its recording's folder) when loaded.
    result.loaded = rerun.Load(&result.error);
    if (result.loaded) rerun.Run();
    // Called whether or not loading worked, so the module, the window and the nested calls are
    // dealt with in one place.
    rerun.Finish(&result);
    return result;
}
