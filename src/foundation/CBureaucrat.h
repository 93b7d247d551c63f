#pragma once
// A collaborator with a place in the chain of command. Change notices and a
// fixed set of requests climb from each bureaucrat to its supervisor; the
// tops of the chains (application, document, editors) override what they
// answer. One bureaucrat at a time is the program-wide command target.
#include "foundation/CCollaborator.h"

class CTask;

class CBureaucrat : public CCollaborator {
 public:
  explicit CBureaucrat(CBureaucrat* supervisor = nullptr) : itsSupervisor(supervisor) {}
  CBureaucrat(const CBureaucrat&) = default;
  CBureaucrat& operator=(const CBureaucrat&) = default;
  // A command target that goes away hands the role to its supervisor.
  ~CBureaucrat() override;

  CCollaborator* Clone() const override { return new CBureaucrat(*this); }
  // The supervisor hears first, with info exactly as given (it may be
  // null); then the dependents, with null made a pointer to 0.
  using CCollaborator::NotifyDependents;
  void NotifyDependents(long reason, void* info) override;
  // Passes the notice on to the supervisor, keeping the provider that changed.
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

  // Carries a finished undoable task up to the top of the chain, which takes
  // it over. A chain that ends with no one to take it deletes it.
  virtual void PostTask(CTask* task);
  // Pass-through relays: they go to the supervisor unchanged. Without a
  // supervisor they do nothing, and the queries answer false.
  virtual void RelayCallA(long a);
  virtual bool RelayQueryA();
  virtual void NoteChange(bool changed);
  virtual bool RelayQueryB();
  virtual void RelaySignal();
  virtual void RelayCallB(long a, long b, long c);
  virtual void RelayCallC(long a, long b, long c);
  virtual void RelayCallD(long a, long b, long c);
  virtual void DoCommand(long command);
  virtual void RelayCallE(long a, long b);
  virtual void SubclassHook(long) {}
  virtual void RelayRequest();
  // take true: become the command target (the old target is asked to give
  // the role up first and may refuse). take false: announce that the role
  // is given up; the target itself moves only when another one takes it.
  virtual bool BecomeCommandTarget(bool take);

  CBureaucrat* GetSupervisor() const { return itsSupervisor; }
  void SetSupervisor(CBureaucrat* supervisor) { itsSupervisor = supervisor; }

 protected:
  CBureaucrat* itsSupervisor = nullptr;  // not owned
};

// The program-wide command target; null at start.
CBureaucrat* CommandTarget();
void ResetCommandTarget();  // for tests: back to null, nothing announced
