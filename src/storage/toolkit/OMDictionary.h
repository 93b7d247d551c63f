// The standard dictionary of the interchange toolkit: every class of both
// interchange revisions with its superclass, every type with its storage
// kind, and every property with its code, class, name and type. A session
// registers these tables when it begins; they are data, not code paths.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Revision of a dictionary entry.
enum : int32_t {
  kOmDictRev1x = 0,   // the 1.x table only
  kOmDictRev2x = 1,   // the 2.x table only
  kOmDictRevBoth = 2  // both tables
};

// Storage kind of a type: numbers are swapped between byte orders, bytes never.
enum : int32_t { kOmKindNumber = 0, kOmKindBytes = 1 };

struct omfsClassDesc {
  const char* classID = nullptr;    // four characters
  const char* superclass = nullptr; // four characters, or "" for a root class
  int32_t revision = 0;
  int32_t kind = 0; // 0 built in; nonzero: described in a written file's class dictionary
};

struct omfsTypeDesc {
  int32_t code = 0;
  int32_t revision = 0;
  const char* name = nullptr; // without the "omfi:" prefix
  int32_t kind = 0;
};

struct omfsPropDesc {
  int32_t code = 0;
  int32_t revision = 0;
  const char* name = nullptr;
  const char* classID = nullptr; // nullptr for a property without class
  int32_t type = 0;
  bool optional = false;
};

// The tables in registration order. A property stored with either of two
// types appears twice with the same code and revision.
const omfsClassDesc* omfsStandardClasses(size_t* count);
const omfsTypeDesc* omfsStandardTypes(size_t* count);
const omfsPropDesc* omfsStandardProperties(size_t* count);
