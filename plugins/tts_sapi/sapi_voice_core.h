#pragma once
// Speech through SAPI 5 in plain Win32/COM (no Qt). The voice speaks one text
// at a time, asynchronously; its events (start, each word with its UTF-16
// offsets into the text given to speak, end) arrive as a window message on the
// thread that created the voice and are handed to the callbacks there. Create,
// use and destroy it on one thread that runs a message loop and has COM
// initialised single-threaded.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::tts::sapi {

struct VoiceInfo {
    std::wstring id;        // the voice token's id
    std::wstring name;
    std::wstring language;  // BCP 47, e.g. "zh-CN"; empty when the voice does not say
    std::wstring gender;    // "female", "male" or empty
};

// SAPI's rate (-10 to 10) for a rate of 0 to 1 where 0.5 is the normal speed.
long sapiRate(double rate);
// SAPI's volume (0 to 100) for a volume of 0 to 1.
unsigned short sapiVolume(double volume);
// SAPI's relative pitch (-10 to 10) for a pitch factor of 0.5 to 2 (1 is normal).
long sapiPitch(double pitch);
// "zh-CN" for the LCID list "804" (hexadecimal, ";"-separated; the first counts).
std::wstring languageOfLcids(const std::wstring &lcids);

// What is given to SAPI for a text: the text escaped for SAPI's XML inside a
// pitch element, and for each UTF-16 unit of that markup the offset in the
// original text it came from (so word events map back to the caller's text).
struct Markup {
    std::wstring xml;
    std::vector<int> sourceOffset;  // xml.size() + 1 entries
};
Markup speechMarkup(const std::wstring &text, long pitch);

class SapiVoice {
public:
    struct Events {
        std::function<void()> onStart;
        // start and end are UTF-16 offsets into the text given to speak().
        std::function<void(int start, int end)> onWord;
        std::function<void()> onEnd;  // the text was spoken to its end
    };

    SapiVoice();
    ~SapiVoice();
    SapiVoice(const SapiVoice &) = delete;
    SapiVoice &operator=(const SapiVoice &) = delete;

    // Creates the SAPI voice and subscribes to its events; false (with error())
    // when SAPI is not available or does not report events. created() tells
    // whether the voice itself exists.
    bool open(Events events);
    bool created() const;
    // The result code of the last call made to SAPI.
    HRESULT lastResult() const { return m_result; }
    const std::wstring &error() const { return m_error; }

    std::vector<VoiceInfo> voices();
    bool setVoice(const std::wstring &id);
    // Back to the system's default voice.
    bool clearVoice();
    bool setRate(double rate);
    bool setVolume(double volume);
    void setPitch(double pitch) { m_pitch = sapiPitch(pitch); }
    long rate();
    unsigned short volume();

    // Replaces whatever is being spoken; false when SAPI refused the text.
    bool speak(const std::wstring &text);
    // Silences the voice and forgets the text; true when something was being spoken.
    bool stop();
    // Silences the voice keeping its place; the next speak or stop discards the rest.
    bool pause();
    bool speaking() const { return m_stream != 0; }

    // Handles the voice's pending events now (the window message does this too).
    void drainEvents();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    Events m_events;
    std::wstring m_error;
    HRESULT m_result = S_OK;
    long m_pitch = 0;
    unsigned long m_stream = 0;  // the stream being spoken, 0 when none
    bool m_paused = false;
    Markup m_markup;
};

} // namespace quorvel::tts::sapi
