#pragma once

#include <QImage>
#include <QSize>

namespace ui {

// An RGB32 image whose memory the kernel may back with huge pages, for pictures the size of a
// screen: faulting in a screen's worth of fresh 4 KB pages one by one can cost more than
// decoding or stretching the picture itself (docs/performance.md). Null when the memory is not
// there.
QImage PixelBuffer(const QSize& size);

// Makes the pages of memory the process already has mapped (a window's drawing buffer) resident
// and writable at once, in one call instead of one fault per page. Only advice: on a kernel that
// cannot (before Linux 5.14) the pages fault in as they are first written.
void FaultIn(uchar* bits, qsizetype bytes);

// While set, gives each screen-sized picture its memory in place of std::aligned_alloc (which
// the memory goes back to by std::free), and like it may give none or throw std::bad_alloc.
// Empty in the program; the layer's testing library fills it.
using PixelMemoryHook = void* (*)(size_t alignment, size_t bytes);
extern PixelMemoryHook PixelMemory;

} // namespace ui
