#include "job_tables.h"

#include "capture_state.h"

namespace {

const JobKindEntry kJobKinds[] = {
    // image type, finger position, LEDs of the fingers asked for + job bit
    {kImageTypeRolled, 1, 0x00080010},        // 1 right thumb, rolled
    {kImageTypeRolled, 2, 0x00002010},        // 2 right index
    {kImageTypeRolled, 3, 0x40000010},        // 3 right middle
    {kImageTypeRolled, 4, 0x00000210},        // 4 right ring
    {kImageTypeRolled, 5, 0x00000810},        // 5 right little
    {kImageTypeRolled, 6, 0x00020010},        // 6 left thumb
    {kImageTypeRolled, 7, 0x00800010},        // 7 left index
    {kImageTypeRolled, 8, 0x00200010},        // 8 left middle
    {kImageTypeRolled, 9, 0x08000010},        // 9 left ring
    {kImageTypeRolled, 10, 0x02000010},       // 10 left little
    {kImageTypeFlatFinger, 1, 0x00080040},    // 11 right thumb, flat
    {kImageTypeFlatFinger, 6, 0x00020040},    // 12 left thumb, flat
    {kImageTypeFourFingers, 1, 0x40002A80},   // 13 right four fingers, flat
    {kImageTypeFourFingers, 6, 0x0AA00020},   // 14 left four fingers, flat
};

struct FingerLeds {
    uint32_t first;   // lit alone for a good finger (quality 1)
    uint32_t second;  // lit alone for an absent finger (quality 0)
};

// Finger positions 1 to 10. The right middle finger's second bit is
// 0x40000000, not 0x00008000.
const FingerLeds kFingerLeds[10] = {
    {0x00040000, 0x00080000},  // 1 right thumb
    {0x00001000, 0x00002000},  // 2 right index
    {0x00004000, 0x40000000},  // 3 right middle
    {0x00000100, 0x00000200},  // 4 right ring
    {0x00000400, 0x00000800},  // 5 right little
    {0x00010000, 0x00020000},  // 6 left thumb
    {0x00400000, 0x00800000},  // 7 left index
    {0x00100000, 0x00200000},  // 8 left middle
    {0x04000000, 0x08000000},  // 9 left ring
    {0x01000000, 0x02000000},  // 10 left little
};

// Slap entries in the order the scanner reports them; entries past the
// fourth count as the last finger of the row.
const int kRightSlapFingers[4] = {2, 3, 4, 5};   // index, middle, ring, little
const int kLeftSlapFingers[4] = {10, 9, 8, 7};   // little, ring, middle, index

constexpr uint32_t kJobBitRolled = 0x10;
constexpr uint32_t kJobBitLeftSlap = 0x20;
constexpr uint32_t kJobBitRightSlap = 0x80;

uint32_t FingerBits(int position, int quality) {
    const FingerLeds& f = kFingerLeds[position - 1];
    if (quality == 1) return f.first;
    if (quality == 0) return f.second;
    return f.first | f.second;
}

}  // namespace

const JobKindEntry* FindJobKind(unsigned kind) {
    if (kind == 0 || kind > sizeof kJobKinds / sizeof kJobKinds[0]) return nullptr;
    return &kJobKinds[kind - 1];
}

uint32_t QualityLedMask(int imageType, int fingerPosition, const int* qualities, int count) {
    if (imageType == kImageTypeFourFingers) {
        const bool right = fingerPosition == 1;
        const int* order = right ? kRightSlapFingers : kLeftSlapFingers;
        uint32_t mask = right ? kJobBitRightSlap : kJobBitLeftSlap;
        for (int i = 0; i < count; ++i) mask |= FingerBits(order[i < 4 ? i : 3], qualities[i]);
        return mask;
    }
    if (imageType == kImageTypeRolled || imageType == kImageTypeFlatFinger) {
        uint32_t mask = imageType == kImageTypeRolled ? kJobBitRolled : 0;
        int quality = 0;
        for (int i = 0; i < count; ++i) {
            if (qualities[i] != 0) {
                quality = qualities[i];
                break;
            }
        }
        const int position = (fingerPosition >= 1 && fingerPosition <= 9) ? fingerPosition : 10;
        return mask | FingerBits(position, quality);
    }
    return 0;
}
