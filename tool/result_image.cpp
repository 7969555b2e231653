#include "result_image.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "NTGTEN_API.h"

namespace tool {
namespace {

// Neither white (the canvas's margins) nor black.
constexpr unsigned char kUnwrittenMark = 0x5A;

}  // namespace

size_t InitOutputs::BufferBytes() const {
    // Going through unsigned short keeps a height above 32767 from turning negative and huge.
    const size_t reported = static_cast<size_t>(static_cast<unsigned short>(height)) *
                            static_cast<size_t>(static_cast<unsigned short>(width));
    const size_t largest = NTGTEN_MAX_IMAGE_BYTES;
    return reported > largest ? reported : largest;
}

std::shared_ptr<ResultImage> ResultImage::Allocate(size_t bytes) {
    auto* data = static_cast<unsigned char*>(std::malloc(bytes));
    if (!data) return nullptr;
    std::shared_ptr<ResultImage> image(new (std::nothrow) ResultImage(data, bytes));
    // Without an owner object no destructor will free the block.
    if (!image) std::free(data);
    return image;
}

ResultImage::~ResultImage() { std::free(data_); }

void ResultImage::MarkUnwritten() { std::memset(data_, kUnwrittenMark, size_); }

CanvasSize ResultImage::WrittenCanvas() const {
    const CanvasSize rolled = {NTGTEN_ROLL_WIDTH, NTGTEN_ROLL_HEIGHT};
    const CanvasSize flat = {NTGTEN_FLAT_WIDTH, NTGTEN_FLAT_HEIGHT};
    const size_t end = flat.Bytes() < size_ ? flat.Bytes() : size_;
    for (size_t i = rolled.Bytes(); i < end; ++i) {
        if (data_[i] != kUnwrittenMark) return flat.Bytes() <= size_ ? flat : CanvasSize{};
    }
    return rolled.Bytes() <= size_ ? rolled : CanvasSize{};
}

}  // namespace tool
