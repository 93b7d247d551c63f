#pragma once
// Root of every object that tells others of its changes or hears of theirs.
// An object keeps the objects it depends on (its providers) and the objects
// that depend on it (its dependents); a change is told to every dependent as
// a four-character reason code and an info pointer whose meaning belongs to
// the reason (see ReasonCodes.h). A notice sent by its name (NoticeName.h)
// must carry its own payload type. Links are always symmetric: a dependency
// stands in the provider's dependents and in the dependent's providers, and
// destroying either side removes both entries.
#include "foundation/NoticeName.h"

class CCollaboratorList;

class CCollaborator {
 public:
  CCollaborator() = default;
  // A copy starts with no links: links are never copied.
  CCollaborator(const CCollaborator&) {}
  CCollaborator& operator=(const CCollaborator&) { return *this; }
  virtual ~CCollaborator();

  virtual CCollaborator* Clone() const { return new CCollaborator(*this); }
  // Makes this object a dependent of provider (once, however often asked).
  virtual void AddDependency(CCollaborator* provider);
  virtual void RemoveDependency(CCollaborator* provider);
  // Calls OnProviderChange(this, reason, info) on every dependent. A null
  // info reaches them as a pointer to 0. Dependents may link and unlink
  // (themselves or others) while they are told: none is told twice and none
  // that stays is skipped.
  virtual void NotifyDependents(long reason, void* info);
  // A named notice, its info of the notice's payload type (or null).
  template <class P>
  void NotifyDependents(NoticeName<P> notice, std::type_identity_t<P*> info) {
    NotifyDependents(notice.number, NoticeInfoPointer<P>(info));
  }
  // Info of any other type does not compile.
  template <class P, class Q>
    requires(!NoticePayloadOf<Q, P>)
  void NotifyDependents(NoticeName<P> notice, Q* info) = delete;
  virtual void OnProviderChange(CCollaborator* /*provider*/, long /*reason*/, void* /*info*/) {}
  // One side of a link each; AddDependency and RemoveDependency make both.
  virtual void LinkDependent(CCollaborator* dependent);
  virtual void UnlinkDependent(CCollaborator* dependent);
  virtual void LinkProvider(CCollaborator* provider);
  virtual void UnlinkProvider(CCollaborator* provider);

  // The lists exist only while they hold something: null when empty.
  const CCollaboratorList* Providers() const { return itsProviders; }
  const CCollaboratorList* Dependents() const { return itsDependents; }

 protected:
  CCollaboratorList* itsProviders = nullptr;
  CCollaboratorList* itsDependents = nullptr;
};
