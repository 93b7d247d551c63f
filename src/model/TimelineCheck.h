#pragma once
// The structure every edit of a timeline keeps, checked as a whole. Each row
// (a track's media row and its effect rows) counts in its track's rate, its
// items stand one after the other with the cached positions their lengths
// give, a transition is tied to the clips beside it and takes from them
// exactly what its cut point says, and every placed clip with a link id is
// registered under that id. Edits that fail must leave all of this as it
// was, so the check runs after every edit step of the editing tests and,
// in builds with debug checks, after every undo group the editor closes.
#include <string>
#include <vector>

class NLNInputFilter;
class NLLinkRegistry;

// What is wrong, one line a fault ("track 2 row 0 item 3: ..."); empty when
// the timeline is sound. The links are checked when a registry is given.
std::vector<std::string> FindTimelineFaults(const NLNInputFilter& composition,
                                            const NLLinkRegistry* links = nullptr);

// The faults as one text for a test's message or an assertion's report.
std::string DescribeTimelineFaults(const std::vector<std::string>& faults);

// Debug builds check the timeline where an edit step ends and stop at the
// first broken rule, with the faults on standard error. Release builds do
// nothing: the walk is linear in the timeline's length.
#ifndef NDEBUG
void CheckTimelineInDebug(const NLNInputFilter& composition, const NLLinkRegistry* links,
                          const char* where);
#define MQ_CHECK_TIMELINE(composition, links, where) \
  CheckTimelineInDebug((composition), (links), (where))
#else
#define MQ_CHECK_TIMELINE(composition, links, where) ((void)0)
#endif
