/*
 * Finds the model kind by searching an upper-cased copy of the product name for table words;
 * "Kojak" gives 4.
 */
#include "device_kind.h"

#include <cctype>
#include <string>

namespace {

struct ModelWord {
    const char* word;
    int kind;
};

const ModelWord kModelWords[] = {
    {"COLUMBO", 1}, {"DANNO", 1}, {"WATSON", 2}, {"SHERLOCK", 3}, {"KOJAK", 4}, {"FIVE", 5},
};

}  // namespace

int DeviceTypeFromProductName(const char* productName) {
    std::string upper = productName ? productName : "";
    // The unsigned char cast matters: toupper is undefined for negative values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const ModelWord& m : kModelWords)
        if (upper.find(m.word) != std::string::npos) return m.kind;
    return -1;
}
