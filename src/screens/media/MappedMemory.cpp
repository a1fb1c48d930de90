#include "MappedMemory.h"

#include <algorithm>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace jukora::media {

namespace {

// An image's mapping starts with its length; the pixels follow at an offset
// that keeps their rows as aligned as the allocator's.
constexpr size_t kImageHeader = 64;

void unmapImage(void *mapping)
{
    unmapPages(mapping, *static_cast<size_t *>(mapping));
}

std::mutex g_smallPagesMutex;
int g_smallPagesScopes = 0;
bool g_hugePagesTurnedOff = false;

} // namespace

SmallPagesScope::SmallPagesScope()
{
    const std::lock_guard lock(g_smallPagesMutex);
    if (g_smallPagesScopes++ > 0)
        return;
    // 0: huge pages allowed; 1: already off; -1: a system without the setting.
    if (::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 0)
        g_hugePagesTurnedOff = ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0;
}

SmallPagesScope::~SmallPagesScope()
{
    const std::lock_guard lock(g_smallPagesMutex);
    if (--g_smallPagesScopes > 0 || !g_hugePagesTurnedOff)
        return;
    ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    g_hugePagesTurnedOff = false;
}

void *mapPages(size_t bytes)
{
    void *pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void unmapPages(void *pages, size_t bytes)
{
    if (pages)
        ::munmap(pages, bytes);
}

PageBuffer::~PageBuffer()
{
    unmapPages(m_pages, m_bytes);
}

void *PageBuffer::reserveBytes(size_t bytes)
{
    if (bytes <= m_bytes && m_pages)
        return m_pages;
    // Grown by half again at least, so sizes that creep up from one frame to
    // the next remap it only now and then.
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t wanted = (std::max({bytes, m_bytes + m_bytes / 2, page}) + page - 1) / page * page;
    void *pages = m_pages ? ::mremap(m_pages, m_bytes, wanted, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    m_pages = pages;
    m_bytes = wanted;
    return m_pages;
}

QImage mappedImage(QSize size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth % 8 != 0)
        return QImage(size, format);
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth / 8) + 3) & ~qsizetype(3);
    const size_t bytes = kImageHeader + size_t(bytesPerLine) * size_t(size.height());
    void *mapping = mapPages(bytes);
    if (!mapping)
        return QImage(size, format);
    *static_cast<size_t *>(mapping) = bytes;
    return QImage(static_cast<uchar *>(mapping) + kImageHeader, size.width(), size.height(), bytesPerLine, format,
                  unmapImage, mapping);
}

} // namespace jukora::media
