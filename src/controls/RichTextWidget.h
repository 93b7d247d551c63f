#pragma once
// The rich-text widget of a text parameter (a title's text): a text edit
// showing the parameter's run list with its fonts, sizes, colours and
// alignment. Typing is gathered and committed as one step after a quiet
// spell, when the edit loses the focus or when the page is left; the
// program's own filling never counts as typing.
#include <QElapsedTimer>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <string>

#include "controls/RichTextFormat.h"
#include "controls/RichTextLogic.h"

namespace controls {

class FilterPageList;

// Between a text document and a run list.
RunList RunsOfDocument(const QTextDocument& document);
void FillDocument(QTextDocument* document, const RunList& runs);

class RichTextWidget final : public QTextEdit {
 public:
  RichTextWidget(FilterPageList* list, int16_t controlID, QWidget* parent);
  // Shows the parameter's stored text unless typing waits to be committed.
  void Load();
  // Commits typing that waits (the page is left).
  bool CommitWaiting() { return logic_.Commit(); }
  bool IsWaiting() const { return logic_.IsWaiting(); }
  // The commit timer's tick (tests call it with their own time).
  void Tick(uint32_t now);
  uint32_t Now() const { return uint32_t(clock_.elapsed()); }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::vector<uint8_t> Value() const;

  FilterPageList* list_;
  int16_t id_;
  RichTextLogic logic_;
  QTimer timer_;
  QElapsedTimer clock_;
  std::string shown_;
};

}  // namespace controls
