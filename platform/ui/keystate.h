// The lock keys' toggle states (Caps Lock, Num Lock, Scroll Lock), which GetKeyState reports in its low bit.
//
// On an X11 display they are the keyboard's indicators as the X server keeps them: read at the first question,
// then followed through the server's indicator events, so a key toggled while another program had the focus is
// seen too, and each change brings the idle update that shows it. Elsewhere (offscreen, Wayland) the state is
// not known and every lock key reads as off.
#pragma once

#include "win/windef.h"

#include <functional>

// TRUE while the lock key nVirtKey (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL) is toggled on; FALSE for other keys.
BOOL VazLockKeyToggled(UINT nVirtKey);

// Replaces where the states come from (the X server's cannot be set from a test); an empty function
// restores the display's own.
void VazSetLockKeySource(std::function<BOOL(UINT nVirtKey)> source);

// The states may have changed: the idle update shows them. A replaced source calls it after each change.
void VazLockKeysChanged();
