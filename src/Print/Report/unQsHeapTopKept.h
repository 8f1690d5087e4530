#pragma once

// While many pages are made or written, each page allocates and frees buffers at the top of
// the heap (the page streams of the PDF engine, the pages going to and from the store), and
// the C library would give the top back to the system and take it again for every page:
// more than half the work of a long PDF. While one of these lives the top is kept; it is
// given back once at the end.
class TQsHeapTopKept
{
public:
    TQsHeapTopKept();
    ~TQsHeapTopKept();
    TQsHeapTopKept(const TQsHeapTopKept &) = delete;
    TQsHeapTopKept &operator=(const TQsHeapTopKept &) = delete;
};
