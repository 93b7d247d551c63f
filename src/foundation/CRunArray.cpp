#include "foundation/CRunArray.h"

#include <algorithm>
#include <cstdint>

#include "foundation/Failure.h"
#include "foundation/ReasonCodes.h"

static_assert(sizeof(CRunArray::Run) == 8, "a run is two 32-bit words");

CRunArray::CRunArray(short blockSize) : CTCLArray(long(sizeof(Run)), blockSize) {}

CRunArray::Run CRunArray::GetRun(long runPosition) const {
  return IsValidPosition(runPosition) ? Runs()[runPosition - 1] : Run{};
}

void CRunArray::FindRun(long position, long* runIndex, long* firstPosition) const {
  long index = -1;
  long first = -1;
  if (position >= 1 && position <= itsElementCount) {
    const Run* runs = Runs();
    long total = 0;
    for (long i = 0; i < itsCount; ++i) {
      if (total + runs[i].count >= position) {
        index = i;
        first = total + 1;
        break;
      }
      total += runs[i].count;
    }
  }
  if (runIndex) *runIndex = index;
  if (firstPosition) *firstPosition = first;
}

long CRunArray::GetValue(long position) const {
  long r = -1;
  FindRun(position, &r, nullptr);
  return r < 0 ? 0 : Runs()[r].value;
}

// Runs keep their counts and values in 32 bits, and so does the element count.
static bool FitsIn32(long v) { return v >= INT32_MIN && v <= INT32_MAX; }

void CRunArray::InsertRun(long runPosition, long count, long value) {
  if (IsFrozen() || count < 1) return;
  if (!FitsIn32(value) || count > INT32_MAX - itsElementCount) FailWithError(paramErr);
  Run run{int32_t(count), int32_t(value)};
  InsertAt(&run, runPosition);
  // The element count always matches the runs, so a run put in directly
  // keeps the array whole.
  itsElementCount += count;
}

void CRunArray::DeleteRunAndMerge(long runPosition) {
  if (IsFrozen() || !IsValidPosition(runPosition)) return;
  itsElementCount -= Runs()[runPosition - 1].count;
  DeleteItem(runPosition);
  if (runPosition > 1 && runPosition <= itsCount) {
    Run* runs = Runs();
    if (runs[runPosition - 2].value == runs[runPosition - 1].value) {
      runs[runPosition - 2].count += runs[runPosition - 1].count;
      DeleteItem(runPosition);  // the merged run's elements stay counted
    }
  }
}

// Takes one element off a run; a run left empty goes, merging its neighbours.
void CRunArray::ShrinkRun(long runIndex) {
  if (--Runs()[runIndex].count == 0) DeleteRunAndMerge(runIndex + 1);
}

void CRunArray::InsertValues(long position, long value, long n) {
  if (IsFrozen() || n < 1) return;
  if (!FitsIn32(value) || n > INT32_MAX - itsElementCount) FailWithError(paramErr);
  long r = -1;
  FindRun(position, &r, nullptr);
  long used;
  if (r >= 0) {
    // Widen the holding run by one, then give the new element its value.
    ++Runs()[r].count;
    ++itsElementCount;
    SetValue(position, value);
    used = position;
  } else {
    used = itsElementCount + 1;
    if (itsCount > 0 && Runs()[itsCount - 1].value == value) {
      ++Runs()[itsCount - 1].count;
      ++itsElementCount;
    } else {
      InsertRun(itsCount + 1, 1, value);
    }
  }
  if (n > 1) {
    FindRun(used, &r, nullptr);
    Runs()[r].count += int32_t(n - 1);
    itsElementCount += n - 1;
  }
  long count = itsElementCount;
  NotifyDependents(kReasonRunCountChanged, &count);
}

void CRunArray::SetValue(long position, long value) {
  if (IsFrozen()) return;
  if (!FitsIn32(value)) FailWithError(paramErr);
  long r = -1;
  long first = -1;
  FindRun(position, &r, &first);
  if (r < 0) return;
  Run* runs = Runs();
  const long last = first + runs[r].count - 1;
  if (runs[r].value == value) {
    // already so
  } else if (r > 0 && position == first && runs[r - 1].value == value) {
    ++runs[r - 1].count;
    ShrinkRun(r);
  } else if (r < itsCount - 1 && position == last && runs[r + 1].value == value) {
    ++runs[r + 1].count;
    ShrinkRun(r);
  } else if (runs[r].count == 1) {
    runs[r].value = int32_t(value);
  } else {
    // Split: the run becomes the one element, its old value stays on either side.
    const Run old = runs[r];
    runs[r] = Run{1, int32_t(value)};
    itsElementCount -= old.count - 1;  // InsertRun counts the two sides back in
    long runPosition = r + 1;
    if (position > first) {
      InsertRun(runPosition, position - first, old.value);
      ++runPosition;
    }
    if (position < last) InsertRun(runPosition + 1, last - position, old.value);
  }
  NotifyDependents(kReasonRunValueSet, &position);
}

void CRunArray::DeleteValue(long position) {
  if (IsFrozen()) return;
  long r = -1;
  FindRun(position, &r, nullptr);
  if (r < 0) return;
  ShrinkRun(r);
  --itsElementCount;
  long count = itsElementCount;
  NotifyDependents(kReasonRunCountChanged, &count);
}

void CRunArray::RemoveAll() {
  if (IsFrozen()) return;
  Resize(0);
  itsElementCount = 0;
  long count = 0;
  NotifyDependents(kReasonRunCountChanged, &count);
}

long CRunArray::SumValues(long from, long to) const {
  from = std::max(from, 1L);
  to = std::min(to, itsElementCount);
  if (to < from) return 0;
  const Run* runs = Runs();
  long sum = 0;
  long first = 1;
  for (long i = 0; i < itsCount && first <= to; ++i) {
    const long last = first + runs[i].count - 1;
    const long inside = std::min(last, to) - std::max(first, from) + 1;
    if (inside > 0) sum += inside * long(runs[i].value);
    first = last + 1;
  }
  return sum;
}

long CRunArray::FindPositionForSum(long amount) const {
  const Run* runs = Runs();
  long sum = 0;
  long after = 1;  // the position after the runs walked so far
  for (long i = 0; i < itsCount; ++i) {
    sum += long(runs[i].count) * runs[i].value;
    after += runs[i].count;
    if (sum >= amount) {
      if (runs[i].value == 0 || runs[i].count == 0) return 1;
      // Only an amount below 0 could step before the first position.
      return std::max(0L, after - 1 - (sum - amount) / runs[i].value);
    }
  }
  return -1;
}
