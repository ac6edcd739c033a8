// The display's own bell, for an alarm with no audio output to play on: an
// X server rings it at its keyboard's bell pitch and duration (by default
// 400 Hz for 100 ms), so the pitch and duration asked for are set just for
// this ring and the server's settings put back at once.
#pragma once

namespace arvenza::console {

// Rings once at `frequencyHz` for `durationMs`. False where the display
// has no such bell (not X11); QApplication::beep() rang instead.
bool RingDisplayBell(int frequencyHz, int durationMs);

}  // namespace arvenza::console
