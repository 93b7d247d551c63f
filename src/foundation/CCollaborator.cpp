#include "foundation/CCollaborator.h"

#include "foundation/CTCLArray.h"

namespace {

void Link(CCollaboratorList*& list, CCollaborator* c) {
  if (!list) list = new CCollaboratorList;
  list->Add(c);
}

void Unlink(CCollaboratorList*& list, CCollaborator* c) {
  if (!list) return;
  list->Remove(c);
  if (list->GetCount() == 0) {
    delete list;
    list = nullptr;
  }
}

}  // namespace

CCollaborator::~CCollaborator() {
  // Each list is taken off the object before it is walked, so a neighbour
  // that reaches back into this object while it is unlinked finds nothing.
  if (CCollaboratorList* dependents = itsDependents) {
    itsDependents = nullptr;
    for (long i = 1; i <= dependents->GetCount(); ++i)
      if (CCollaborator* d = dependents->GetItem(i)) d->UnlinkProvider(this);
    delete dependents;
  }
  if (CCollaboratorList* providers = itsProviders) {
    itsProviders = nullptr;
    for (long i = 1; i <= providers->GetCount(); ++i)
      if (CCollaborator* p = providers->GetItem(i)) p->UnlinkDependent(this);
    delete providers;
  }
}

void CCollaborator::AddDependency(CCollaborator* provider) {
  if (!provider || (itsProviders && itsProviders->Contains(provider))) return;
  LinkProvider(provider);
  provider->LinkDependent(this);
}

void CCollaborator::RemoveDependency(CCollaborator* provider) {
  if (!provider) return;
  UnlinkProvider(provider);
  provider->UnlinkDependent(this);
}

void CCollaborator::LinkDependent(CCollaborator* dependent) { Link(itsDependents, dependent); }
void CCollaborator::UnlinkDependent(CCollaborator* dependent) { Unlink(itsDependents, dependent); }
void CCollaborator::LinkProvider(CCollaborator* provider) { Link(itsProviders, provider); }
void CCollaborator::UnlinkProvider(CCollaborator* provider) { Unlink(itsProviders, provider); }

void CCollaborator::NotifyDependents(long reason, void* info) {
  if (!itsDependents) return;
  // Wide enough for any receiver that reads one or two longs.
  long zero[2] = {0, 0};
  if (!info) info = zero;
  // The iterator is registered with the list, so it follows insertions and
  // deletions made by the dependents while they are told, and answers false
  // once the list itself is gone.
  CTCLArrayIterator walk(itsDependents, 0);
  CCollaborator* dependent = nullptr;
  while (walk.Next(&dependent))
    if (dependent) dependent->OnProviderChange(this, reason, info);
}
