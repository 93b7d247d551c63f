#pragma once
// The program's own effects, shipped as twelve modules of type 'imdc' (one
// effect each) and linked in-process by tests and benchmarks. Every effect
// renders 32-bit B, G, R, A pictures; alpha is byte 3.
#include <cstdint>
#include <memory>
#include <vector>

#include "mqsdk/EffectComponent.h"

namespace mqfx {

// Effect types (the component subtypes).
constexpr uint32_t kCrossDissolve = MQ_FOURCC('d', 's', 'l', 'v');
constexpr uint32_t kDipToColour = MQ_FOURCC('d', 'i', 'p', 'c');
constexpr uint32_t kEdgeWipe = MQ_FOURCC('w', 'i', 'p', 'e');
constexpr uint32_t kIrisWipe = MQ_FOURCC('i', 'r', 'i', 's');
constexpr uint32_t kClockWipe = MQ_FOURCC('c', 'l', 'o', 'k');
constexpr uint32_t kPush = MQ_FOURCC('p', 'u', 's', 'h');
constexpr uint32_t kColourTint = MQ_FOURCC('t', 'i', 'n', 't');
constexpr uint32_t kBlur = MQ_FOURCC('b', 'l', 'u', 'r');
constexpr uint32_t kSolidColour = MQ_FOURCC('s', 'o', 'l', 'c');
constexpr uint32_t kSimpleTitle = MQ_FOURCC('T', 'l', '0', '0');
constexpr uint32_t kLowerThird = MQ_FOURCC('T', 'l', '0', '1');
constexpr uint32_t kCredits = MQ_FOURCC('T', 'l', '0', '2');

// Settings atoms of the parameters.
constexpr uint32_t kColourAtom = MQ_FOURCC('c', 'o', 'l', 'r');
constexpr uint32_t kDirectionAtom = MQ_FOURCC('d', 'i', 'r', 'n');
constexpr uint32_t kBorderAtom = MQ_FOURCC('b', 'o', 'r', 'd');
constexpr uint32_t kBorderColourAtom = MQ_FOURCC('b', 'c', 'l', 'r');
constexpr uint32_t kReverseAtom = MQ_FOURCC('r', 'e', 'v', 'r');
constexpr uint32_t kClockwiseAtom = MQ_FOURCC('c', 'l', 'k', 'w');
constexpr uint32_t kAmountAtom = MQ_FOURCC('a', 'm', 'n', 't');
constexpr uint32_t kRadiusAtom = MQ_FOURCC('r', 'a', 'd', 'i');
constexpr uint32_t kTextAtom = MQ_FOURCC('t', 'e', 'x', 't');
constexpr uint32_t kSubTextAtom = MQ_FOURCC('s', 'u', 'b', 't');
constexpr uint32_t kSizeAtom = MQ_FOURCC('s', 'i', 'z', 'e');
constexpr uint32_t kBandColourAtom = MQ_FOURCC('b', 'a', 'n', 'd');
constexpr uint32_t kOpacityAtom = MQ_FOURCC('o', 'p', 'a', 'c');
constexpr uint32_t kHeadingAtom = MQ_FOURCC('h', 'e', 'a', 'd');
constexpr uint32_t kHeadingColourAtom = MQ_FOURCC('h', 'c', 'l', 'r');
constexpr uint32_t kNamesAtom = MQ_FOURCC('n', 'a', 'm', 's');

// Directions of the edge wipe and push.
enum Direction : int32_t { kLeftToRight = 0, kRightToLeft = 1, kTopToBottom = 2, kBottomToTop = 3 };

// Makes the effect of a type; null for one of the titles when built
// without them, or for an unknown type.
std::unique_ptr<mqsdk::EffectComponent> MakeHostEffect(uint32_t type);
std::unique_ptr<mqsdk::EffectComponent> MakeTitle(uint32_t type);

// The pixel loops the effects use, exposed for the benchmark and tests.
// Each works on whole views of the same size.
void Dissolve(const mqsdk::PixelView& dest, const mqsdk::PixelView& a, const mqsdk::PixelView& b,
              double progress);
void EdgeWipe(const mqsdk::PixelView& dest, const mqsdk::PixelView& a, const mqsdk::PixelView& b,
              double progress, int32_t direction);
// Box blur of radius r (window 2r + 1), edges clamped; src and dest may be the same.
void BoxBlur(const mqsdk::PixelView& dest, const mqsdk::PixelView& src, int32_t radius);

}  // namespace mqfx
