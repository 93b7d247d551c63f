#pragma once
// How a drop on the timeline places what it carries: insert (1) or
// overwrite (2), as a copy or a move, with ripple or without. Chosen from
// the held keys, or from the menu a right-button drop shows.
#include <cstdint>

#include "app/base/ShellCommands.h"

struct SDropMode {
  int16_t mode = 2;  // 1 insert, 2 overwrite
  bool copy = false;
  bool ripple = false;
  bool operator==(const SDropMode&) const = default;
};

// Menu commands of a right-button drop (with ID_DROP_INSERT_ALL and
// ID_DROP_OVERLAY_ALL).
enum : long {
  kCmdDropInsert = 32850,
  kCmdDropInsertCopy = 32851,
  kCmdDropOverwrite = 32852,
  kCmdDropOverwriteCopy = 32853,
  kCmdDropInsertRipple = 32944,
  kCmdDropOverwriteRipple = 32945,
  kMenuDropTimeline = 507,
  kMenuDropTransitions = 514,
  kMenuDropEffects = 510,
  kCmdDropMediaInsertOnly = 32846,
  kCmdDropMediaOverwriteOnly = 32847,
  kMenuDropMediaOnVideo = 512,
  kMenuDropMediaOnAudio = 508,
};

// A list dragged from the timeline or a bin: transitions only overwrite;
// Caps Lock held inserts with ripple, Shift inserts, else it overwrites.
SDropMode ChooseTimelineDropMode(bool allTransitions, bool copy, bool capsLockHeld, bool shiftHeld);
// The menu's default item for the mode the keys chose.
long DefaultTimelineDropItem(const SDropMode& mode);
// The mode a menu command gives; false for a cancelled menu (0 or 2).
bool TimelineDropModeFromItem(long item, SDropMode* mode);

// Effects dragged from the effects window: transitions overwrite, Shift
// inserts.
int16_t ChooseEffectDropMode(bool allTransitions, bool shiftHeld);
long DefaultEffectDropItem(int16_t mode);
bool EffectDropModeFromItem(long item, int16_t* mode);

// The drop effect a drag over the timeline answers: 1 copy, 2 move.
// keyState carries the Ctrl bit (8) of the framework's drag.
int32_t TimelineDropEffect(bool allowsCopy, bool movesByDefault, uint32_t keyState);

// Clips from a bin dropped with the right button. Clips with picture and
// sound, pointed at a track whose partner of the other kind (same ordinal)
// is there and switched on, get the choice of the pointed kind alone or
// both (menu 512 on a picture track, 508 on a sound track); other drops
// the plain insert or overwrite (menu 510). The default item is the one
// the keys chose (Shift: insert; Caps Lock: the pointed track only).
struct SMediaDrop {
  int16_t mode = 2;  // 1 insert, 2 overwrite
  bool onlyTarget = false;
  bool operator==(const SMediaDrop&) const = default;
};
struct SMediaDropMenu {
  long menu = kMenuDropEffects;
  long defaultItem = ID_DROP_OVERLAY_ALL;
};
SMediaDropMenu ChooseMediaDropMenu(bool pictureAndSound, bool pointedIsPicture, bool partnerUsable,
                                   const SMediaDrop& keys);
// The drop a command of the menu gives (the plain menu keeps the keys'
// track choice); false for a cancelled menu.
bool MediaDropFromItem(long menu, long item, SMediaDrop* drop);
