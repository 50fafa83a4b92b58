// The process-wide cache of skin images: each file is loaded once and shared by count.
#include "ovxBitmap.h"

#include "ovxPlatformThreads.h"
#include "ovxTrace.h"

namespace
{
struct ovxSharedBitmapEntry
{
    ovxBitmap* bitmap;   // owned by the cache
    int count;           // users; at least 1 while the entry exists
    wxString path;       // as the first user gave it
};

// Made on first use and never destroyed: bitmaps still cached at exit are left to the process end.
struct SharedCache
{
    // Guards entries and the counts in them; loadShared, releaseShared and sharedEntries hold it
    // for their whole pass over the list.
    ovxCriticalSection lock;
    std::vector<ovxSharedBitmapEntry> entries;
};

SharedCache& cache()
{
    // The language makes concurrent first calls wait for one initialisation, so the lock exists
    // before a thread can try to take it.
    static SharedCache* instance = new SharedCache;
    return *instance;
}
} // namespace

ovxBitmap* ovxBitmap::loadShared(const wxString& path)
{
    SharedCache& c = cache();
    ovxCriticalSectionLocker hold(c.lock);
    for (ovxSharedBitmapEntry& entry : c.entries)
    {
        // Case is ignored, so "A.png" and "a.PNG" share one entry.
        if (entry.path.IsSameAs(path, false))
        {
            // Each successful call must be matched by one releaseShared.
            ++entry.count;
            OVX_TRACE(OVX_LOG_STATUS, "Incremented shared bitmap");
            return entry.bitmap;
        }
    }
    OVX_TRACE(OVX_LOG_STATUS, "Loading new shared bitmap");
    // Loaded with the lock held: a second thread asking for the same path waits and then finds the
    // entry instead of loading it twice.
    auto* bitmap = new ovxBitmap(path, wxBITMAP_TYPE_ANY);
    if (bitmap->IsOk())
    {
        OVX_TRACE(OVX_LOG_STATUS, "Loaded shared bitmap");
        c.entries.push_back({bitmap, 1, path});
        return bitmap;
    }
    OVX_TRACE(OVX_LOG_ERROR, "Loading of shared bitmap failed");
    // A failure is not remembered, so the next request tries the file again.
    delete bitmap;
    return nullptr;
}

void ovxBitmap::releaseShared(ovxBitmap* bitmap)
{
    if (bitmap == nullptr)
        return;
    SharedCache& c = cache();
    ovxCriticalSectionLocker hold(c.lock);
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
    {
        if (it->bitmap != bitmap)
            continue;
        // After two loads the count is 2; the first release leaves 1, the second deletes the
        // bitmap.
        --it->count;
        OVX_TRACE(OVX_LOG_STATUS, "Decremented shared bitmap");
        if (it->count <= 0)
        {
            delete it->bitmap;
            c.entries.erase(it);
            OVX_TRACE(OVX_LOG_STATUS, "Deleted shared bitmap");
        }
        // erase has invalidated the iterator, so the loop must not go on.
        return;
    }
    OVX_TRACE(OVX_LOG_ERROR, "Unknown shared bitmap");
}

std::vector<std::pair<wxString, int>> ovxBitmap::sharedEntries()
{
    SharedCache& c = cache();
    ovxCriticalSectionLocker hold(c.lock);
    std::vector<std::pair<wxString, int>> list;
    for (const ovxSharedBitmapEntry& entry : c.entries)
        list.emplace_back(entry.path, entry.count);
    return list;
}

ovxSharedBitmapPtr& ovxSharedBitmapPtr::operator=(ovxSharedBitmapPtr&& other) noexcept
{
    if (this != &other)
    {
        // Without the self test, a self-move would release the bitmap and end up null.
        reset(other.m_pBitmap);
        other.m_pBitmap = nullptr;
    }
    return *this;
}

// Takes over a count the caller already holds; it does not add one.
void ovxSharedBitmapPtr::reset(ovxBitmap* cached)
{
    ovxBitmap* old = m_pBitmap;
    m_pBitmap = cached;
    ovxBitmap::releaseShared(old);
}

void releaseSharedBitmapPtr(ovxBitmap*& member)
{
    ovxBitmap* bitmap = member;
    // Cleared first, so the member never points at a deleted bitmap.
    member = nullptr;
    ovxBitmap::releaseShared(bitmap);
}
