/*
 * Hands out 32-bit images on 2 MB-aligned memory that each image frees itself, and separately asks
 * the kernel to populate the whole pages of an existing buffer.
 */
#include "ui/pictures/pixel_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older C libraries do not name it
#endif

namespace ui {

PixelMemoryHook PixelMemory = nullptr;

QImage PixelBuffer(const QSize& size) {
    constexpr size_t huge = size_t(2) << 20;
    const size_t stride = size_t(size.width()) * 4;
    // Rounded up to whole huge pages, as aligned_alloc wants a multiple of the alignment:
    // 1920x1080 needs 8294400 bytes and gets 8388608.
    const size_t bytes = (stride * size_t(size.height()) + huge - 1) / huge * huge;
    void* memory = bytes == 0    ? nullptr
                   : PixelMemory ? PixelMemory(huge, bytes)
                                 : std::aligned_alloc(huge, bytes);
    if (!memory)
        return {};
    madvise(memory, bytes, MADV_HUGEPAGE); // only advice: without it the pages are just smaller
    return QImage(
        static_cast<uchar*>(memory), size.width(), size.height(), qsizetype(stride),
        QImage::Format_RGB32, [](void* p) { std::free(p); }, memory);
}

void FaultIn(uchar* bits, qsizetype bytes) {
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    // Start rounds up and end down, so bytes sharing an edge page with other memory are left to
    // fault in normally.
    const auto begin = (uintptr_t(bits) + page - 1) / page * page;
    const auto end = (uintptr_t(bits) + uintptr_t(bytes)) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

} // namespace ui
