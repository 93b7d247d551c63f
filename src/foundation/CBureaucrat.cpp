/*
 * Sends notices, tasks and requests up a chain of supervisors and keeps the single command target.
 * A request climbs until an override handles it or the chain ends. Changes of target are announced
 * through NotifyDependents, so supervisors hear of them too. Supervisors are not owned, so the
 * pointer must stay valid while it is set.
 */
#include "foundation/CBureaucrat.h"

#include "foundation/CTask.h"
#include "foundation/ReasonCodes.h"

namespace {
CBureaucrat* gCommandTarget = nullptr;
}

CBureaucrat* CommandTarget() { return gCommandTarget; }
void ResetCommandTarget() { gCommandTarget = nullptr; }

CBureaucrat::~CBureaucrat() {
  if (gCommandTarget != this) return;
  // The supervisor's takeover calls back into this object, where the base version runs because the
  // derived parts are already destroyed.
  if (itsSupervisor) itsSupervisor->BecomeCommandTarget(true);
  // Whatever the supervisor answered, a destroyed object never stays the target.
  if (gCommandTarget == this) gCommandTarget = nullptr;
}

void CBureaucrat::NotifyDependents(long reason, void* info) {
  // A supervisor that is also a dependent hears the notice twice.
  if (itsSupervisor) itsSupervisor->OnProviderChange(this, reason, info);
  CCollaborator::NotifyDependents(reason, info);
}

// The notice only climbs; this object's own dependents are not told.
void CBureaucrat::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (itsSupervisor) itsSupervisor->OnProviderChange(provider, reason, info);
}

// Ownership goes with the pointer, so callers must not use the task afterwards.
void CBureaucrat::PostTask(CTask* task) {
  if (itsSupervisor)
    itsSupervisor->PostTask(task);
  else
    delete task;
}

void CBureaucrat::RelayCallA(long a) {
  if (itsSupervisor) itsSupervisor->RelayCallA(a);
}

bool CBureaucrat::RelayQueryA() { return itsSupervisor && itsSupervisor->RelayQueryA(); }

void CBureaucrat::NoteChange(bool changed) {
  if (itsSupervisor) itsSupervisor->NoteChange(changed);
}

bool CBureaucrat::RelayQueryB() { return itsSupervisor && itsSupervisor->RelayQueryB(); }

void CBureaucrat::RelaySignal() {
  if (itsSupervisor) itsSupervisor->RelaySignal();
}

void CBureaucrat::RelayCallB(long a, long b, long c) {
  if (itsSupervisor) itsSupervisor->RelayCallB(a, b, c);
}

void CBureaucrat::RelayCallC(long a, long b, long c) {
  if (itsSupervisor) itsSupervisor->RelayCallC(a, b, c);
}

void CBureaucrat::RelayCallD(long a, long b, long c) {
  if (itsSupervisor) itsSupervisor->RelayCallD(a, b, c);
}

void CBureaucrat::DoCommand(long command) {
  if (itsSupervisor) itsSupervisor->DoCommand(command);
}

void CBureaucrat::RelayCallE(long a, long b) {
  if (itsSupervisor) itsSupervisor->RelayCallE(a, b);
}

void CBureaucrat::RelayRequest() {
  if (itsSupervisor) itsSupervisor->RelayRequest();
}

bool CBureaucrat::BecomeCommandTarget(bool take) {
  if (!take) {
    NotifyDependents(kReasonResignedTarget, nullptr);
    return true;
  }
  if (gCommandTarget == this) return true;
  CBureaucrat* old = gCommandTarget;
  // The role moves before the old target is asked, so code run by its resignation already sees the
  // new one. If A holds the role and refuses B, the target returns to A and B announces nothing.
  gCommandTarget = this;
  if (old && !old->BecomeCommandTarget(false)) {
    gCommandTarget = old;
    return false;
  }
  NotifyDependents(kReasonBecameTarget, nullptr);
  return true;
}
