#include "model/NLQTFilter.h"

#include "storage/compat/OMCompat.h"

void NLQTFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "QTFX");
  WriteFilterPart(file, object);
}

void NLQTOneInputFilter::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "QTF1");
  WriteFilterPart(file, object);
}

void NLQTTransition::Write(omfObject_t file, omfObject_t* object) {
  if (!*object)
    *object = omfsCompatObjectNew(file, "QTTX");
  WriteTransitionPart(file, object);
}
