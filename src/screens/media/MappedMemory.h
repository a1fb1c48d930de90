#pragma once

// The story export's large buffers (its frames and the encoder's pictures,
// several MB each) are mapped straight from the system and unmapped when
// they go. Made by one thread and freed by another, blocks of that size from
// the allocator would stay in the arenas of the threads that made them: glibc
// raises its mmap threshold once a mapped block is freed, and `malloc_trim`
// does not shrink the top of a thread's arena, so every export would leave
// tens of MB resident. Mapped pages go back to the system exactly when
// unmapped, whatever thread ends them.

#include <QImage>
#include <QSize>

#include <cstddef>

namespace jukora::media {

// `bytes` of zeroed, page-aligned memory; null when the system has none.
void *mapPages(size_t bytes);
void unmapPages(void *pages, size_t bytes);

// Scratch memory of mapped pages for buffers used again and again (a
// thread's shadow pictures): it grows and never shrinks, what it held is
// undefined after it grew, and its pages go back to the system with it.
class PageBuffer {
public:
    PageBuffer() = default;
    ~PageBuffer();
    PageBuffer(const PageBuffer &) = delete;
    PageBuffer &operator=(const PageBuffer &) = delete;

    // Room for `count` values of T; throws std::bad_alloc when the system has none.
    template<typename T>
    T *reserve(size_t count)
    {
        return static_cast<T *>(reserveBytes(count * sizeof(T)));
    }

private:
    void *reserveBytes(size_t bytes);

    void *m_pages = nullptr;
    size_t m_bytes = 0;
};

// An image whose pixels are mapped pages, unmapped with the last copy of it;
// an ordinary image when the system refuses the mapping.
QImage mappedImage(QSize size, QImage::Format format);

// While one of these lives, the process's memory comes in pages of the usual
// size only, not in transparent huge pages. The H.264 encoder asks for huge
// pages for its large buffers, and each of those is then made resident 2 MB
// at a time, the parts it never touches too: about 12 MB of an export at
// 1080 × 1920, for no speed that shows. Several may live at once; the
// process's own setting comes back with the last of them.
class SmallPagesScope {
public:
    SmallPagesScope();
    ~SmallPagesScope();
    SmallPagesScope(const SmallPagesScope &) = delete;
    SmallPagesScope &operator=(const SmallPagesScope &) = delete;
};

} // namespace jukora::media
