#pragma once
// Atom containers: nested, typed, numbered atoms in one handle, kept in the
// big-endian layout they have in files, so a container's bytes can be stored
// and read back as they are (effect settings, exporter settings, effect
// lists, parameter descriptions).
//
// Layout: a 12-byte header (10 reserved bytes, a 16-bit lock count), then
// the root atom, which holds the top-level atoms. Every atom starts with a
// 20-byte header: size (32 bits, header included), type, id (32 bits each),
// 16 reserved bits, child count (16 bits), 32 reserved bits. An atom with
// children holds exactly those children after its header; an atom without
// children is a leaf and holds data bytes (possibly none). The root has
// type 'sean' and id 1.
//
// An atom is named by its byte offset in the container (QTAtom); the root is
// kParentAtomIsContainer. Offsets of atoms after an inserted, removed or
// resized atom change, as in the old host: find them again after a change.
//
// Containers read from outside (files, settings) are checked on every call:
// a size or count that does not fit gives invalidAtomContainerErr and
// nothing is read past the handle.
#include <cstdint>

#include "toolbox/Memory.h"
#include "toolbox/ToolboxTypes.h"

using QTAtomContainer = Handle;
using QTAtom = int32_t;
using QTAtomType = uint32_t;
using QTAtomID = int32_t;

constexpr QTAtom kParentAtomIsContainer = 0;
constexpr QTAtomType kRootAtomType = FOUR_CHAR("sean");
constexpr size_t kAtomContainerHeaderSize = 12;
constexpr size_t kAtomHeaderSize = 20;
constexpr int kMaxAtomDepth = 64;  // deeper nesting is refused as damage

constexpr OSErr cannotFindAtomErr = -2101;
constexpr OSErr notLeafAtomErr = -2102;  // data asked of an atom that has children
constexpr OSErr atomIndexInvalidErr = -2104;
constexpr OSErr duplicateAtomTypeAndIDErr = -2105;
constexpr OSErr invalidAtomErr = -2106;           // not an atom of this container
constexpr OSErr invalidAtomContainerErr = -2107;  // null, or damaged bytes

OSErr QTNewAtomContainer(QTAtomContainer* atomData);  // an empty container
OSErr QTDisposeAtomContainer(QTAtomContainer atomData);
// Checks a whole container (as every other call does): noErr or
// invalidAtomContainerErr.
OSErr QTCheckAtomContainer(QTAtomContainer container);

// Inserts a new atom under parent. id 0 picks one above every id of that
// type under the parent. index (1-based, among the parent's atoms of that
// type) places it before the atom now at that index; 0 or count + 1 puts
// it after the parent's last atom. A parent that holds data cannot take
// children (invalidAtomErr). newAtom may be null.
OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    int16_t index, int32_t dataSize, const void* data, QTAtom* newAtom);

// 0 when there is no such atom. index is 1-based.
QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                          int16_t index, QTAtomID* id);
QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                       QTAtomID id, int16_t* index);
// Type 0 counts every child.
int16_t QTCountChildrenOfType(QTAtomContainer container, QTAtom parentAtom, QTAtomType childType);
// The child after currentChild (the first when 0); *nextChild is 0 past the last.
OSErr QTNextChildAnyType(QTAtomContainer container, QTAtom parentAtom, QTAtom currentChild,
                         QTAtom* nextChild);
OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* atomType,
                         QTAtomID* id);

// The leaf's data inside the handle: valid until the container changes or
// moves (lock it to keep it in place).
OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, int32_t* dataSize, Ptr* atomData);
// Copies a leaf's data. Data larger than size is refused (paramErr); data
// smaller than size only with sizeOrLessOK.
OSErr QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, Boolean sizeOrLessOK,
                          int32_t size, void* targetPtr, int32_t* actualSize);
// Replaces a leaf's data (notLeafAtomErr for an atom with children).
OSErr QTSetAtomData(QTAtomContainer container, QTAtom atom, int32_t dataSize, const void* atomData);

OSErr QTRemoveAtom(QTAtomContainer container, QTAtom atom);      // not the root
OSErr QTRemoveChildren(QTAtomContainer container, QTAtom atom);  // the root empties the container

// A new container holding a copy of the atom at the top level, or a copy
// of the whole container for kParentAtomIsContainer.
OSErr QTCopyAtom(QTAtomContainer container, QTAtom atom, QTAtomContainer* targetContainer);

// Nested locks: the handle stays in place until the last unlock.
OSErr QTLockContainer(QTAtomContainer container);
OSErr QTUnlockContainer(QTAtomContainer container);
