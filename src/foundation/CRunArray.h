#pragma once
// A long array of integer values kept as runs of equal values. Its main use
// is the row heights of list views: which row lies at a pixel offset, how
// tall a range of rows is, without one entry per row.
//
// Element positions are 1-based. Runs are items of the underlying array:
// run indices answered by FindRun are 0-based, run positions given to
// InsertRun and DeleteRunAndMerge are 1-based. Neighbouring runs never hold
// equal values once an operation is done.
#include <cstdint>

#include "foundation/CTCLArray.h"

class CRunArray : public CTCLArray {
 public:
  struct Run {
    int32_t count = 0;  // at least 1 in a stored run
    int32_t value = 0;
  };

  explicit CRunArray(short blockSize);
  CRunArray(const CRunArray& other) = default;

  CCollaborator* Clone() const override { return new CRunArray(*this); }

  // The number of values represented (not the number of runs).
  long GetCount() const override { return itsElementCount; }
  long GetRunCount() const { return itsCount; }

  // Inserts n copies of value before position; a position outside
  // 1..count appends. n below 1 inserts nothing.
  virtual void InsertValues(long position, long value, long n);
  virtual void SetValue(long position, long value);
  // 0 outside 1..count.
  virtual long GetValue(long position) const;
  virtual void DeleteValue(long position);
  virtual void RemoveAll();
  // Sum of the values from..to, the range cut to 1..count; 0 when empty.
  virtual long SumValues(long from, long to) const;
  // The first position at which the running sum of the values reaches
  // amount (0 when amount is 0 or less); -1 when the whole sum stays below it.
  virtual long FindPositionForSum(long amount) const;
  // The run holding position; both -1 outside 1..count.
  virtual void FindRun(long position, long* runIndex, long* firstPosition) const;
  virtual void InsertRun(long runPosition, long count, long value);
  // Deletes a run and merges the runs that become neighbours when their values are equal.
  virtual void DeleteRunAndMerge(long runPosition);

  Run GetRun(long runPosition) const;

 private:
  Run* Runs() const { return ItemsAs<Run>(); }
  void ShrinkRun(long runIndex);

  long itsElementCount = 0;
};
