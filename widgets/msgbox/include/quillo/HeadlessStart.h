#pragma once

// What both programs do before their QApplication exists, so that they run as a service: without
// a display they take Qt's offscreen platform, and standard error carries only their own lines.

namespace quillo {

// Chooses the offscreen platform when neither QT_QPA_PLATFORM nor a display is set, and keeps
// Qt's notes about the platform (offscreen window features, the missing XDG_RUNTIME_DIR) out of
// standard error; every other Qt message passes unchanged.
void PrepareHeadlessStart();

// True for exactly the Qt notes PrepareHeadlessStart() keeps out of standard error.
bool IsPlatformNote(const char* message);

} // namespace quillo
