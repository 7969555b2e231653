#include "scanner_identity.h"

#include <cstring>

#include "TIBScanDeviceInfo.h"
#include "TIBScanIF.h"
#include "debug_log.h"
#include "device_record.h"
#include "ibsu_vendor.h"

namespace {

const std::size_t kFieldSize = IBSU_DEVICE_INFO_FIELD_SIZE;

// The text of a field when it is one: printable characters up to a NUL
// within the field.
bool FieldText(const unsigned char* field, std::string* text) {
    const void* end = std::memchr(field, 0, kFieldSize);
    if (!end || end == field) return false;
    const std::size_t length = static_cast<const unsigned char*>(end) - field;
    for (std::size_t i = 0; i < length; ++i)
        if (field[i] < 0x20 || field[i] > 0x7E) return false;
    text->assign(reinterpret_cast<const char*>(field), length);
    return true;
}

}  // namespace

std::string LogSafeText(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E || b == '%' || b == '"' || b == '\\') {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string DescriptionTexts(const unsigned char* record, std::size_t size, const std::string& serial,
                             const std::string& product) {
    std::string out;
    for (std::size_t at = 0; at + kFieldSize <= size; at += kFieldSize) {
        std::string text;
        if (!FieldText(record + at, &text) || text == serial || text == product) continue;
        if (!out.empty()) out += ' ';
        out += '"' + LogSafeText(text) + '"';
    }
    return out.empty() ? "none" : out;
}

namespace {

void TraceOpenedScannerLine(const char* function, TIBScanIF* object, const TScannerName& name, KLIX_HANDLE handle) {
    std::string description = "not read (no entry point)";
    if (object && object->DescriptionEntry()) {
        // Through the device object's call, as every call of the library
        // (a recording of the session has it too).
        unsigned char record[IBSU_DEVICE_DESC_SIZE] = {};
        const int status = object->IBSU_GetDeviceDescription(name.nRealIndex, record);
        description = status == 0 ? DescriptionTexts(record, IBSU_DEVICE_DESC_COPY, name.szSerial, name.szProduct)
                                  : "not read (status " + std::to_string(status) + ")";
    }
    DebugPrint(1, "[KLIX] %s() : scanner opened : handle %p, model \"%s\", serial \"%s\" (%s), description %s\n",
               function, static_cast<void*>(handle), LogSafeText(name.szProduct).c_str(),
               LogSafeText(name.szSerial).c_str(), LogSafeText(SerialTextOf(name.szModelCode, name.szSerial)).c_str(),
               description.c_str());
}

}  // namespace

void TraceOpenedScanner(const char* function, TIBScanIF* object, const TScannerName& name, KLIX_HANDLE handle) {
    if (!DebugLineWritten(kDebugTrace)) return;
    // The open stands whatever its line costs: without memory for the texts
    // the line is written short, and nothing is thrown into the open.
    try {
        TraceOpenedScannerLine(function, object, name, handle);
    } catch (...) {
        DebugPrint(1, "[KLIX] %s() : scanner opened (no memory for its description)\n", function);
    }
}
