#pragma once
// The movie layer's own effects placed on the timeline like plug-in
// effects: filters on one input and transitions between two clips, each
// wrapping a QTEffect. Their parameters live in the effect's settings
// container, stored whole as "NLED:QTFX:Settings" (a little-endian length,
// for transitions the cut point, then the container's bytes); they answer
// the plug-in protocol themselves and render by handing frames to the
// QTEffect.
#include <memory>

#include "model/NLFilter.h"
#include "model/NLTransition.h"
#include "model/QTEffect.h"

// What the filters and transitions share: the effect, its type and whether
// it is prepared field by field.
class QTEffectPart {
 public:
  QTEffectPart() = default;
  explicit QTEffectPart(uint32_t type) : type_(type) {}
  uint32_t GetType() const { return type_; }
  void SetType(uint32_t type) { type_ = type; }
  QTEffect* Effect() const { return effect_.get(); }
  void SetEffect(std::unique_ptr<QTEffect> effect) { effect_ = std::move(effect); }
  bool FieldRendering() const { return fieldRendering_; }

  // kMQRenderVideo: the inputs' frames rendered at the effect's time, whole
  // or field by field, into a new frame handed to the renderer.
  void RenderFrame(NLFilter& self, int inputs);
  void RenderPreview(NLFilter& self, int inputs, int32_t time, int32_t length);
  void RunDialog(NLFilter& self, int inputs, int32_t time, int32_t length);
  // Reads the stored settings (kErrObjectRead for a value shorter than its words or a
  // container that does not read); answers whether there were any.
  bool ReadSettings(omfObject_t object, bool transition, int32_t* length, int32_t* cut,
                    QTAtomContainer* settings);
  // The stored settings, length and name read into the effect; answers
  // whether there were settings (and the cut point of a transition).
  bool Load(NLFilter& self, omfObject_t object, bool transition, int32_t* cut);
  // A copy's effect from a copy of the other's settings.
  void CopyFrom(NLFilter& self, const QTEffectPart& other, int sources);
  // The notices of the movie layer's effects (codes up to 17, transitions 18).
  void NotifyChange(NLFilter& self, int16_t code, int32_t value, int16_t flags, bool transition);
  void WriteSettings(omfObject_t object, bool transition, int32_t length, int32_t cut);
  static bool Implements(int32_t selector, bool transition);
  // Codes that render a preview; the transient byte stops some of them.
  static bool RendersOn(int16_t code, bool transition, bool transient);

 private:
  std::unique_ptr<QTEffect> effect_;
  uint32_t type_ = 0;
  bool fieldRendering_ = false;
};

class NLQTFilter : public NLFilter {
 public:
  NLQTFilter() = default;
  // Makes its effect from the type (one source).
  NLQTFilter(NLOMFObject* owner, const std::string& name, uint32_t effectType);
  NLQTFilter(const NLQTFilter& other);
  NLOMFObject* Clone() const override { return new NLQTFilter(*this); }
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  TimeValue GetLength() const override { return NLComponent::GetLength(); }
  uint16_t GetType() const override { return 1; }

  void OpenPlugin() override {}
  void ClosePlugin() override {}
  void UpdatePlugin(uint32_t) override {}
  void SendParameterChanged(int16_t, int32_t) override {}
  bool ImplementsSelector(int32_t selector) override;
  void NotifyChange(int16_t code, int32_t value, int16_t flags) override;
  void SyncWithCurrentTime() override;
  void SendSelector10001() override;
  void RenderPreview(int16_t code, int32_t value, int16_t flags) override;
  virtual void RunEffectDialog();
  virtual void GetLocalTimeAndOffset(int32_t* time, int32_t* offset);
  // Called by the undo task that changes the settings.
  void OpenEffectDialog();

  QTEffect* GetEffect() const { return part_.Effect(); }
  uint32_t GetEffectType() const { return part_.GetType(); }
  bool IsFieldRendering() const { return part_.FieldRendering(); }

 protected:
  void WriteQTPart(omfObject_t file, omfObject_t* object);
  QTEffectPart part_;
};

class NLQTOneInputFilter : public NLQTFilter {
 public:
  NLQTOneInputFilter() = default;
  NLQTOneInputFilter(NLOMFObject* owner, const std::string& name, uint32_t flags,
                     uint32_t effectType);
  NLOMFObject* Clone() const override { return new NLQTOneInputFilter(*this); }
  void Write(omfObject_t file, omfObject_t* object) override;
};

class NLQTTransition : public NLTransition {
 public:
  NLQTTransition() = default;
  NLQTTransition(NLOMFObject* owner, const std::string& name, uint32_t flags, uint32_t effectType,
                 int32_t length, NLComponent* outgoing, NLComponent* incoming);
  NLQTTransition(const NLQTTransition& other);
  NLOMFObject* Clone() const override { return new NLQTTransition(*this); }
  void Read(NLHeader* context, omfObject_t object) override;
  void Write(omfObject_t file, omfObject_t* object) override;
  uint16_t GetType() const override { return 1; }

  void OpenPlugin() override {}
  void ClosePlugin() override {}
  void UpdatePlugin(uint32_t) override {}
  void SendParameterChanged(int16_t, int32_t) override {}
  bool ImplementsSelector(int32_t selector) override;
  void NotifyChange(int16_t code, int32_t value, int16_t flags) override;
  void SyncWithCurrentTime() override;
  void SendSelector10001() override;
  void RenderPreview(int16_t code, int32_t value, int16_t flags) override;
  virtual void RunEffectDialog();
  void OpenEffectDialog();

  QTEffect* GetEffect() const { return part_.Effect(); }
  uint32_t GetEffectType() const { return part_.GetType(); }
  bool IsFieldRendering() const { return part_.FieldRendering(); }

 private:
  QTEffectPart part_;
};
