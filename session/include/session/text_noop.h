#pragma once
// Marks a text for translation where it is written, without translating it
// there: the session has no Qt, and the window translates the text when it
// shows it, with the same context. The translation tools read this macro as
// they read QT_TRANSLATE_NOOP.

#define PARCELOCK_TEXT_NOOP(context, text) text
