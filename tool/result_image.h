// The buffer the tool hands to the picture calls, and how big it must be.
#pragma once
#include <cstddef>
#include <memory>

namespace tool {

// The four 16-bit outputs of a FINGER or PALM Init. They start at 0, so an
// Init that returned without writing them (a failed or a repeated Init) is
// told apart from one that did.
struct InitOutputs {
    short height = 0;
    short width = 0;
    short rollHeight = 0;
    short rollWidth = 0;

    bool Written() const { return height != 0 || width != 0 || rollHeight != 0 || rollWidth != 0; }
    // Height x width (both unsigned 16-bit), but never less than the largest
    // image the library writes: the reported size is the scanner's native
    // image, and a flat result is bigger.
    size_t BufferBytes() const;
};

// The size of a canvas a picture call wrote.
struct CanvasSize {
    int width = 0;
    int height = 0;
    size_t Bytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

// A block of heap memory; the picture calls keep a reference while they run,
// so a handler that releases the tool's buffer inside a picture wait cannot
// pull it from under the library.
class ResultImage {
public:
    // Null when the memory cannot be had.
    static std::shared_ptr<ResultImage> Allocate(size_t bytes);
    ~ResultImage();
    ResultImage(const ResultImage&) = delete;
    ResultImage& operator=(const ResultImage&) = delete;

    unsigned char* Data() const { return data_; }
    size_t Size() const { return size_; }

    // Before a picture call: every byte set to a mark no canvas leaves
    // everywhere past the rolled canvas's end, so that WrittenCanvas can
    // tell afterwards what the library wrote.
    void MarkUnwritten();
    // After a picture call that returned 0: the rolled canvas (600 x 600)
    // when nothing past its bytes changed, else the flat one (1576 x 1572);
    // {0, 0} when the buffer cannot hold the canvas found.
    CanvasSize WrittenCanvas() const;

private:
    ResultImage(unsigned char* data, size_t size) : data_(data), size_(size) {}
    unsigned char* data_;
    size_t size_;
};

}  // namespace tool
