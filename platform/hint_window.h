// The class library's hints: after the pointer has rested on a control with ShowHint set and a Hint
// text for a pause, a small window with the text shows below the pointer; it goes when the pointer
// leaves the control, on a click or a key, and after a while on its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"
#include "platform/windows.h"

namespace zv {

class TControl;

// The pause before a hint shows and how long it stays (the class library's defaults).
constexpr uint32_t HintPauseMs = 500;
constexpr uint32_t HintHidePauseMs = 2500;

// The control under the pointer changed (Old left, New entered; either may be none).
void HintMouseControlChanged(TControl* Old, TControl* New);
// A message about to be handled: a click or a key takes the hint away.
void HintCheckMessage(UINT Msg);
// A control goes away: it has no hint to show any more.
void HintForgetControl(TControl* Control);
// Hides the hint and forgets the waiting one.
void CancelHint();

// The hint window, for tests: its handle (nullptr before the first hint), whether it shows, its text.
HWND HintWindowHandle();
bool HintWindowShowing();
const std::string& HintWindowText();

// The size of the hint window for Text in the hint font: the text's extent plus 6 pixels across and
// 2 down, the border inside that.
TRect HintRectFor(const std::string& Text);

}  // namespace zv
