#include "picture.h"

#include <cstdio>
#include <cstring>

#include "beeps.h"
#include "capture_state.h"
#include "debug_log.h"
#include "picture_summary.h"

KLIX_HANDLE PictureDevice(const char* routine, bool initDone) {
    KLIX_HANDLE device = g_hDevice.Get();
    if (!device) {
        DebugPrint(1, "[KLIX_PD] %s : Device not open\n", routine);
        return nullptr;
    }
    if (!initDone) {
        DebugPrint(1, "[KLIX_PD] %s : Not init\n", routine);
        return nullptr;
    }
    return device;
}

bool ImageBufferGiven(const char* routine, const unsigned char* image) {
    if (image) return true;
    DebugPrint(1, "[KLIX_PD] %s : pImage is null -> nothing written\n", routine);
    return false;
}

bool InitOutputsGiven(const char* routine, const short* a, const short* b, const short* c, const short* d) {
    if (a && b && c && d) return true;
    DebugPrint(1, "[KLIX_PD] %s : null output pointer -> nothing written\n", routine);
    return false;
}

void FillWhite(unsigned char* image, int bytes) {
    if (image && bytes > 0) std::memset(image, 255, static_cast<size_t>(bytes));
}

bool RefusedForThePlaten(PlatenState platen) {
    switch (platen) {
    case PlatenState::NotAFinger: return true;
    case PlatenState::Empty: return IsCaptureRunning();
    case PlatenState::Finger: break;
    }
    return false;
}

void RefuseWithoutFinger(const char* routine, PlatenState platen, unsigned char* image, int whiteBytes,
                         GuidanceCaption caption) {
    DebugPrint(1, platen == PlatenState::NotAFinger ? "[KLIX_PD] %s : Non finger 1\n"
                                                    : "[KLIX_PD] %s : No finger on the platen\n",
               routine);
    g_bRequestCancel.Set(true);
    FillWhite(image, whiteBytes);
    beepError();
    ShowGuidanceMessage(caption);
}

NTGTEN_RESULT ResultWithoutImage(WaitEnd end, NTGTEN_RESULT request) {
    switch (end) {
    case WaitEnd::Canceled: return kResultCanceled;
    case WaitEnd::NotAFinger: return kResultNotAFinger;
    case WaitEnd::NoImage: return kResultNoImage;
    case WaitEnd::TimedOut: return kResultTimedOut;
    case WaitEnd::Ready:
    case WaitEnd::Concluded: break;
    }
    // A result without an image, or a failed request that was still answered.
    return request != 0 ? request : kResultNoImage;
}

void ReportAnswerWithoutImage(const char* routine, WaitEnd end, NTGTEN_RESULT request) {
    if (request != 0 || end != WaitEnd::Concluded) return;
    DebugPrint(1, "[KLIX_PD] %s : result without image\n", routine);
    beepError();
}

int ReadRollState(KLIX_HANDLE device, int* other, int* roll) {
    const int status = KLIX_BGetRollingInfo(device, other, roll);
    if (status == 0) NotePictureRoll(*roll);
    return status;
}

TPictureRequest::TPictureRequest(const char* routine)
    : FRoutine(routine),
      FImageType(g_nImageType.Get()),
      FFingerPosition(g_nFingerPosition.Get()),
      FCanvas(ResultCanvasFor(FImageType, FFingerPosition)) {
    switch (ReservePicture(FCanvas)) {
    case ReserveResult::Reserved:
        FOpen = true;
        FReserved = true;
        break;
    case ReserveResult::Busy:
        DebugPrint(1, "[KLIX_PD] %s : a picture is already under way -> refused\n", routine);
        FRefusal = kResultBusy;
        break;
    case ReserveResult::NoMemory:
        DebugPrint(1, "[KLIX_PD] %s : no memory for the result image (%d bytes)\n", routine, kFlatImageBytes);
        FRefusal = kResultNoMemory;
        break;
    }
}

TPictureRequest::~TPictureRequest() {
    Close(nullptr);
    if (FReserved) TraceSummary();
}

void TPictureRequest::TraceSummary() const {
    if (!DebugLineWritten(kDebugTrace)) return;
    const PictureFacts facts = PictureFactsOfLastPicture();
    char image[32] = "none", roll[16] = "-";
    QualityText quality = {"-"};
    const char* blank = "-";
    if (facts.imageWidth > 0 && facts.imageHeight > 0)
        std::snprintf(image, sizeof image, "%d x %d", facts.imageWidth, facts.imageHeight);
    if (facts.roll >= 0) std::snprintf(roll, sizeof roll, "%d", facts.roll);
    if (FCopiedTo) {
        quality = QualityOf(g_hDevice.Get(), FCopiedTo, FCanvas);
        blank = IsBlank(FCopiedTo, FCanvas.Bytes()) ? "yes" : "no";
    }
    DebugPrint(kDebugTrace, "[KLIX_PD] %s : picture : job %s, canvas %d x %d, image %s, roll %s, quality %s, blank %s -> %s\n",
               FRoutine, JobText(FImageType, FFingerPosition).text, FCanvas.width, FCanvas.height, image, roll,
               quality.text, blank, FCopiedTo ? "image copied" : "no image");
}

// The smaller of the two sizes: a family size of 100 with a canvas of 60 gives 60, so the fill
// stays inside the picture's canvas.
int TPictureRequest::WhiteBytes(int familyBytes) const {
    return familyBytes < FCanvas.Bytes() ? familyBytes : FCanvas.Bytes();
}

void TPictureRequest::Arm() {
    // A refused request must not arm the slot: it may be reserved by another picture.
    if (FOpen) ArmPicture();
}

bool TPictureRequest::Close(unsigned char* image) {
    if (!FOpen) return false;
    FOpen = false;
    const bool copied = ClosePicture(image);
    if (copied) FCopiedTo = image;
    return copied;
}
