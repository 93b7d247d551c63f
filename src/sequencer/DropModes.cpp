/*
 * Turns held keys or a picked menu command into a drop mode. The keys choose a mode, that mode
 * chooses the menu's default item, and the picked command is turned back into a mode. The
 * functions that read a command return false before writing anything when they do not accept it,
 * so the mode the caller already had from the keys survives a cancelled menu. All of them work on
 * their arguments alone.
 */
#include "sequencer/DropModes.h"

SDropMode ChooseTimelineDropMode(bool allTransitions, bool copy, bool capsLockHeld,
                                 bool shiftHeld) {
  SDropMode m;
  m.copy = copy;
  // Transitions are tested first, so neither Caps Lock nor Shift can make their drop an insert.
  // Caps Lock in turn wins over Shift and is the one case that sets ripple.
  if (allTransitions) {
    m.mode = 2;
  } else if (capsLockHeld) {
    m.mode = 1;
    m.ripple = true;
  } else {
    m.mode = shiftHeld ? 1 : 2;
  }
  return m;
}

long DefaultTimelineDropItem(const SDropMode& mode) {
  if (mode.ripple) return kCmdDropInsertRipple;
  // Relies on each copy command being numbered one above its plain command: insert as a copy gives
  // 32850 + 1 = 32851. Ripple has no copy command, so it returned above whatever the copy flag
  // says.
  return (mode.mode == 1 ? kCmdDropInsert : kCmdDropOverwrite) + (mode.copy ? 1 : 0);
}

bool TimelineDropModeFromItem(long item, SDropMode* mode) {
  switch (item) {
    case kCmdDropInsert:
    case kCmdDropInsertCopy:
    case kCmdDropOverwrite:
    case kCmdDropOverwriteCopy:
    case kCmdDropInsertRipple:
    case kCmdDropOverwriteRipple:
      break;
    default:  // a cancelled menu, or nothing of ours
      return false;
  }
  mode->copy = item == kCmdDropInsertCopy || item == kCmdDropOverwriteCopy;
  mode->ripple = item == kCmdDropInsertRipple || item == kCmdDropOverwriteRipple;
  mode->mode =
      (item == kCmdDropInsert || item == kCmdDropInsertCopy || item == kCmdDropInsertRipple) ? 1
                                                                                             : 2;
  return true;
}

int16_t ChooseEffectDropMode(bool allTransitions, bool shiftHeld) {
  if (allTransitions) return 2;
  return shiftHeld ? 1 : 2;
}

long DefaultEffectDropItem(int16_t mode) {
  return mode == 1 ? ID_DROP_INSERT_ALL : ID_DROP_OVERLAY_ALL;
}

bool EffectDropModeFromItem(long item, int16_t* mode) {
  // Past the two results of a cancelled menu, a command other than the insert one counts as
  // overwrite.
  if (item == 0 || item == 2) return false;
  *mode = item == ID_DROP_INSERT_ALL ? 1 : 2;
  return true;
}

SMediaDropMenu ChooseMediaDropMenu(bool pictureAndSound, bool pointedIsPicture, bool partnerUsable,
                                   const SMediaDrop& keys) {
  SMediaDropMenu menu;
  if (pictureAndSound && partnerUsable) {
    menu.menu = pointedIsPicture ? kMenuDropMediaOnVideo : kMenuDropMediaOnAudio;
    menu.defaultItem =
        keys.onlyTarget ? UINT(keys.mode == 1 ? kCmdDropMediaInsertOnly : kCmdDropMediaOverwriteOnly)
                        : (keys.mode == 1 ? ID_DROP_INSERT_ALL : ID_DROP_OVERLAY_ALL);
  } else {
    // Without both kinds or a usable partner there is no track choice to offer, so keys.onlyTarget
    // has no say in the default and the menu stays the plain one set by the struct.
    menu.defaultItem = keys.mode == 1 ? ID_DROP_INSERT_ALL : ID_DROP_OVERLAY_ALL;
  }
  return menu;
}

bool MediaDropFromItem(long menu, long item, SMediaDrop* drop) {
  if (menu == kMenuDropMediaOnVideo || menu == kMenuDropMediaOnAudio) {
    if (item < kCmdDropMediaInsertOnly || item > ID_DROP_OVERLAY_ALL) return false;
    // On these two menus the command decides both fields and so replaces the keys' track choice;
    // the plain menu below writes the mode alone.
    drop->mode = item == kCmdDropMediaInsertOnly || item == ID_DROP_INSERT_ALL ? 1 : 2;
    drop->onlyTarget = item == kCmdDropMediaInsertOnly || item == kCmdDropMediaOverwriteOnly;
    return true;
  }
  if (item != ID_DROP_INSERT_ALL && item != ID_DROP_OVERLAY_ALL) return false;
  drop->mode = item == ID_DROP_INSERT_ALL ? 1 : 2;
  return true;
}

int32_t TimelineDropEffect(bool allowsCopy, bool movesByDefault, uint32_t keyState) {
  constexpr uint32_t kCtrlBit = 8;
  if (!allowsCopy) return 2;
  // Ctrl can turn a move into a copy, but a drag that copies by default stays a copy with or
  // without it. A source that forbids copying has already been answered with a move.
  return (keyState & kCtrlBit) != 0 || !movesByDefault ? 1 : 2;
}
