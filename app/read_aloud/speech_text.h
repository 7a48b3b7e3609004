#pragma once
// Lesson text made speakable: markup, decoration, symbols and foreign scripts
// go, a few polyphonic words are swapped for unambiguous ones, scripture
// references are spelt out, and the result is cut into chunks the speech
// engine takes one at a time. Pure functions of their input.
//
// Lengths and positions count UTF-16 code units throughout.

#include <QString>
#include <QStringList>

namespace quorvel {

// Cleans every line and joins the non-empty results with "\n".
QString buildSpeechText(const QString &text);

// Cuts cleaned text into chunks of about 160 code units at most, at sentence
// ends; every chunk is non-empty and trimmed. A sentence longer than that
// stays whole.
QStringList splitForSpeech(const QString &text);

// splitForSpeech(buildSpeechText(text)): what the speech service speaks for raw text.
QStringList planChunks(const QString &text);

} // namespace quorvel
