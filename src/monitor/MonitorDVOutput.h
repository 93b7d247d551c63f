#pragma once
// What the monitor's displays ask of the project's live DV output: whether
// it is on, dropping the frames queued for the device, and sending the
// picture a display shows. Trim mode and the slip display send the frame
// of each picture they draw anew and bring the output into step after a
// trim; the effect preview sends every frame it renders. Nothing is sent
// while the output is off.
#include <QImage>
#include <QSize>

class NLOMFDoc;

class MonitorDVOutput {
 public:
  virtual ~MonitorDVOutput() = default;
  // On when the DV output option is set, the project is a DV project and
  // the output library finds a device; then *size (when given) is the
  // picture size the output wants (720 wide, or 360 without the full-size
  // option).
  virtual bool IsOn(QSize* size = nullptr) = 0;
  // Drops the frames queued and not yet sent.
  virtual void SkipQueued() = 0;
  // One picture as one DV frame to the device.
  virtual void Send(const QImage& picture) = 0;
};

// Brings the output into step and sends the pictures in order (the last
// one stays on the device); nothing while the output is off or for a null
// output.
void SendInStep(MonitorDVOutput* output, std::initializer_list<const QImage*> pictures);
// Sends the pictures in order without dropping what is queued.
void SendPictures(MonitorDVOutput* output, std::initializer_list<const QImage*> pictures);

// The live DV output of a project document.
class DocumentDVOutput final : public MonitorDVOutput {
 public:
  explicit DocumentDVOutput(NLOMFDoc* document) : document_(document) {}
  bool IsOn(QSize* size) override;
  void SkipQueued() override;
  void Send(const QImage& picture) override;

 private:
  NLOMFDoc* document_;
};
