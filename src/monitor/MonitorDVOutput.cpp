/*
 * Sends still pictures to a project's DV output. The free functions test the output once, drop the
 * queue when asked to, and pass each usable picture to Send, which DocumentDVOutput carries on to
 * the document.
 */
#include "monitor/MonitorDVOutput.h"

#include "app/NLOMFDoc.h"

namespace {

void SendEach(MonitorDVOutput& output, std::initializer_list<const QImage*> pictures) {
  for (const QImage* picture : pictures)
    if (picture && !picture->isNull()) output.Send(*picture);
}

}  // namespace

void SendInStep(MonitorDVOutput* output, std::initializer_list<const QImage*> pictures) {
  if (!output || !output->IsOn()) return;
  output->SkipQueued();
  SendEach(*output, pictures);
}

void SendPictures(MonitorDVOutput* output, std::initializer_list<const QImage*> pictures) {
  if (!output || !output->IsOn()) return;
  SendEach(*output, pictures);
}

bool DocumentDVOutput::IsOn(QSize* size) {
  // The tests run from left to right, each guarding the next; when one fails, *size is left as it
  // was.
  if (!document_ || !document_->GetTopComposition() || !document_->HasDVCodec()) return false;
  NLOutputScale record;
  int32_t width = 0, height = 0;
  bool usingDV = false;
  document_->GetOutputGeometry(&record, true, nullptr, nullptr, &width, &height, &usingDV);
  if (usingDV && size) *size = QSize(width, height);
  return usingDV;
}

void DocumentDVOutput::SkipQueued() {
  if (document_) document_->SkipDVOutputQueue();
}

void DocumentDVOutput::Send(const QImage& picture) {
  if (!document_ || picture.isNull()) return;
  // Whatever format came in, the document gets 32-bit pixels, through a pointer that holds only
  // while bgra lives.
  const QImage bgra = picture.convertToFormat(QImage::Format_RGB32);
  document_->SendPictureToDVOutput(bgra.constBits(), static_cast<int32_t>(bgra.bytesPerLine()),
                                   static_cast<int16_t>(bgra.width()), static_cast<int16_t>(bgra.height()));
}
