#include "device_record.h"
#include "ibsu_vendor.h"
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

struct MODEL_CODE {
    const char* szWord;  // searched in the upper-cased product name
    const char* szCode;
};

// First match wins.
const MODEL_CODE kModelCodes[] = {
    {"FIVE", "FV"}, {"KOJAK", "KJ"}, {"WATSON", "WS"}, {"SHERLOCK", "SL"}, {"DANNO", "DN"},
};
const char kOtherModelCode[] = "CB";

// A field that fills its whole width has no terminator: it is read no
// further than `limit` characters and never into the next field.
std::string BoundedText(const unsigned char* field, std::size_t limit) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, limit));
}

}  // namespace

std::string SerialOfRecord(const unsigned char* record) {
    return BoundedText(record + IBSU_DEVICE_INFO_SERIAL_OFS, kMaxSerialChars);
}

std::string ProductOfRecord(const unsigned char* record) {
    return BoundedText(record + IBSU_DEVICE_INFO_PRODUCT_OFS, IBSU_DEVICE_INFO_FIELD_SIZE);
}

const char* ModelCodeOf(const std::string& product) {
    std::string upper = product;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const MODEL_CODE& model : kModelCodes)
        if (upper.find(model.szWord) != std::string::npos) return model.szCode;
    return kOtherModelCode;
}

std::string SerialTextOf(const std::string& modelCode, const std::string& serial) {
    char text[kSerialTextSize] = {};
    std::snprintf(text, sizeof text, "Quillomark_%s_%s", modelCode.c_str(), serial.c_str());
    return text;
}
