#pragma once

#include <QtGlobal>

// How the system backs a large block of memory with pages, where it lets a
// program say so. A block the C library maps on its own is given its pages
// one fault at a time as it is first written, each fault a trip into the
// system; these ask for them in bulk.
namespace memorypages
{

// Asks for [data, data + size) to be backed by huge pages where the system
// offers them, each handed over with one fault; elsewhere does nothing.
void preferHugePages(void* data, qsizetype size);

// Hands over the pages of [data, data + size) at once, where the system
// can; elsewhere they come as they are first written.
void populate(void* data, qsizetype size);

} // namespace memorypages
