#pragma once
// Scrubbing the program's sound under the time ruler (Ctrl+Alt and a
// drag): the current time follows the pointer while the monitor window
// plays the composition's sound towards it in short bursts. The time is
// tracked (the monitors follow) until the button goes up.
#include <cstdint>
#include <memory>

#include "sequencer/CTrackListDragTask.h"

// What the scrub asks of the monitor window: its sound played towards a
// time of the composition.
class ProgramScrubHost {
 public:
  virtual ~ProgramScrubHost() = default;
  virtual void Begin(int32_t time) = 0;
  virtual void Track(int32_t time) = 0;
  virtual void Finish() = 0;
};

class CProgramAudioScrubTask : public CTrackListDragTask {
 public:
  CProgramAudioScrubTask(DragTaskView* view, CPoint start, NLSequencer* sequencer,
                         const NLSequencerTimeConverter* converter,
                         std::unique_ptr<ProgramScrubHost> host, CBureaucrat* idleSource = nullptr);
  // Ends the sound and the time tracking, finished or not.
  ~CProgramAudioScrubTask() override;

  long Begin() override;
  long Track(int scrollDelta) override;
  long Finish() override;
  int32_t GetTime() const { return time_; }

 private:
  int32_t TimeAt(int scrollDelta) const;

  std::unique_ptr<ProgramScrubHost> host_;
  int32_t time_ = -1;
  bool tracking_ = false;
  bool finished_ = false;
};
