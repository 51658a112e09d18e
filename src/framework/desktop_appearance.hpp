#pragma once

namespace tessellane::framework {

// Keeps GTK's dark-variant preference, and with it the page's prefers-color-scheme, in step
// with the desktop's colour-scheme setting as the settings portal publishes it. Without a
// session bus or a portal it leaves the toolkit's own theme alone.
void follow_desktop_appearance();

}  // namespace tessellane::framework
