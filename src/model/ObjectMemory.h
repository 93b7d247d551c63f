#pragma once
// Memory for the project's objects. A project of many thousands of clips
// holds hundreds of thousands of small objects, made together when it is
// read and mostly gone together when it closes: they are carved from large
// blocks, with a free list for each size, instead of asked of the heap one
// by one. Blocks past the first are aligned to and backed by 2 MiB pages,
// which the system maps with one fault where 4 KiB pages take 512.
//
// Blocks are kept for the next project once their objects are gone. Under
// the address sanitizer every object comes from the heap, so that its
// checks see each one.
#include <cstddef>

namespace model {

void* NewObjectMemory(std::size_t size);
void DeleteObjectMemory(void* block, std::size_t size) noexcept;

}  // namespace model
