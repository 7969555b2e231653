/*
 * Holds a scanner's properties as texts in dev.props, keyed by number. InitProperties fills in the
 * values, and the getter reads whatever is stored there. The setter consults the table for
 * permission and format, except for reserved numbers, which bypass it.
 */
#include "sim_properties.h"

#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

enum class Check { ReadOnly, ZeroOne, Level, TrueFalse };

struct PropertyRow {
    int id;
    Check check;
};

// 0 product, 1 serial, 2 vendor, 3 firmware, 4 hardware revision, 5 interface,
// 10 / 11 native width / height, 12 / 13 resolution (ppi), 19 roll mode,
// 20 roll level, 26 dry mode.
const PropertyRow kProperties[] = {
    {0, Check::ReadOnly},  {1, Check::ReadOnly},  {2, Check::ReadOnly},  {3, Check::ReadOnly},
    {4, Check::ReadOnly},  {5, Check::ReadOnly},  {10, Check::ReadOnly}, {11, Check::ReadOnly},
    {12, Check::ReadOnly}, {13, Check::ReadOnly}, {19, Check::ZeroOne},  {20, Check::Level},
    {26, Check::TrueFalse},
};

// Null means the number is not in the table.
const PropertyRow* RowOf(int id) {
    for (const PropertyRow& r : kProperties)
        if (r.id == id) return &r;
    return nullptr;
}

// Compares the exact text, so "true" or "01" is refused.
bool Valid(Check check, const std::string& v) {
    switch (check) {
    case Check::ReadOnly: return false;
    case Check::ZeroOne: return v == "0" || v == "1";
    case Check::Level: return v == "0" || v == "1" || v == "2";
    case Check::TrueFalse: return v == "TRUE" || v == "FALSE";
    }
    return false;
}

}  // namespace

// Gives each number in the table a value, so those can be read from then on; a new table row needs
// a line here too. dev.model must already be set.
void InitProperties(Device& dev, const Slot& slot) {
    dev.props[0] = slot.cfg.product.substr(0, 99);
    dev.props[1] = slot.cfg.serial.substr(0, 99);
    dev.props[2] = "Simulated scanner";
    dev.props[3] = dev.model->firmware;
    dev.props[4] = "1.0";
    dev.props[5] = "USB";
    dev.props[10] = std::to_string(dev.model->width);
    dev.props[11] = std::to_string(dev.model->height);
    dev.props[12] = "500";
    dev.props[13] = "500";
    dev.props[19] = "1";
    dev.props[20] = "1";
    dev.props[26] = "FALSE";
}

int SetPropertyText(Device& dev, int property, const char* value, bool reserved) {
    // Null becomes -1. A text with no terminator within the limit yields the limit itself and is
    // refused, so the longest accepted value is one character shorter.
    const int len = value ? static_cast<int>(strnlen(value, IBSU_PROPERTY_VALUE_MAX)) : -1;
    if (len < 0 || len >= IBSU_PROPERTY_VALUE_MAX) return IBSIM_ERR_INVALID_PARAM;
    const std::string v(value, len);
    // Checked before the table, so these values get no format check beyond the length.
    if (reserved && property >= IBSU_PROPERTY_RESERVED_FIRST) {
        dev.props[property] = v;
        return IBSIM_STATUS_OK;
    }
    const PropertyRow* row = RowOf(property);
    // Read-only and unknown numbers return the same error, and do so before the value's format is
    // looked at.
    if (!row || row->check == Check::ReadOnly) return IBSIM_ERR_PROPERTY_UNKNOWN;
    if (!Valid(row->check, v)) return IBSIM_ERR_INVALID_PARAM;
    dev.props[property] = v;
    return IBSIM_STATUS_OK;
}

// Leaves *value untouched when the number has no entry. The cut leaves room for a terminator in a
// buffer of IBSU_PROPERTY_VALUE_MAX characters.
int GetPropertyText(const Device& dev, int property, std::string* value) {
    auto it = dev.props.find(property);
    if (it == dev.props.end()) return IBSIM_ERR_PROPERTY_UNKNOWN;
    *value = it->second.substr(0, IBSU_PROPERTY_VALUE_MAX - 1);
    return IBSIM_STATUS_OK;
}

}  // namespace sim
