#pragma once
// The standard colour tables by id: 1, 2, 4 and 8 (the default colours of
// those depths) and 33..40 (greys of 1..8 bits, white at index 0 and black
// at the last index). Each table's seed is its id, which is how callers
// recognise the 8-bit grey table (seed 40).
#include "graphics/PixMap.h"

// A new handle holding the table; null with QDError resNotFound for an id we
// do not have, memFullErr when memory runs out. The caller disposes it.
CTabHandle GetCTable(int16_t ctID);
void DisposeCTable(CTabHandle cTable);

// A table of n (1..256) entries, all black, seed 0, values 0..n-1.
CTabHandle NewColorTable(int entryCount);
