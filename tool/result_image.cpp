/*
 * Sizes and owns the picture buffer, a malloc block freed when its last shared reference goes.
 */
#include "result_image.h"

#include <cstdlib>
#include <new>

#include "NTGTEN_API.h"

namespace tool {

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

}  // namespace tool
