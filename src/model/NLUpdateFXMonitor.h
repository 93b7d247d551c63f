#pragma once
// Keeps the effect monitor showing the selected effect at the current time
// while its parameters change. Comes with the effects; declared here so the
// model's class tree is whole.
class NLFilter;

class NLUpdateFXMonitor {
 public:
  explicit NLUpdateFXMonitor(NLFilter* filter) : filter_(filter) {}
  NLFilter* GetFilter() const { return filter_; }

 private:
  NLFilter* filter_;
};
