/*
 * Runs the colour and font choosers: each DoModal builds a starting choice from its fields, puts
 * it to the current ModalAnswers and writes back what was chosen. On cancel nothing is written, so
 * the getters keep answering the earlier value.
 */
#include "ui/CommonDialogs.h"

#include <cmath>

#include "ui/ModalAnswers.h"

int CColorDialog::DoModal() {
  // Without CC_RGBINIT the chooser starts from black, as it always did.
  const COLORREF start = (flags_ & CC_RGBINIT) ? color_ : 0;
  const std::optional<COLORREF> c = ui::CurrentModalAnswers().ChooseColor(start, m_title);
  if (!c) return IDCANCEL;
  color_ = *c & 0xFFFFFF;
  return IDOK;
}

CFontDialog::CFontDialog(const LOGFONT* initial, CWnd*) {
  if (initial != nullptr) font_ = *initial;
}

int CFontDialog::DoModal() {
  ui::ModalAnswers::FontChoice start;
  start.face = font_.lfFaceName.empty() ? "Arial" : font_.lfFaceName;
  // Character height in pixels at 96 per inch to points.
  start.points =
      font_.lfHeight != 0 ? int(std::lround(std::abs(font_.lfHeight) * 72.0 / 96.0)) : 10;
  start.bold = font_.lfWeight >= FW_BOLD;
  start.italic = font_.lfItalic != 0;
  const std::optional<ui::ModalAnswers::FontChoice> f = ui::CurrentModalAnswers().ChooseFont(start);
  if (!f) return IDCANCEL;
  font_.lfFaceName = f->face;
  // Stored negative, as LOGFONT marks a character height; 10 points gives -13, which reads back as
  // 10.
  font_.lfHeight = -int(std::lround(f->points * 96.0 / 72.0));
  font_.lfWeight = f->bold ? FW_BOLD : FW_NORMAL;
  font_.lfItalic = f->italic ? 1 : 0;
  pointsTenths_ = f->points * 10;
  return IDOK;
}
