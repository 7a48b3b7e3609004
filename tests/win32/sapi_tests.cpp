// The speech plugin's SAPI 5 core, run under Wine: the mappings of rate,
// volume, pitch and language, the markup whose word offsets map back to the
// caller's text, and the voice itself as far as this system's SAPI goes.

#include "check.h"
#include "sapi_voice_core.h"

#include <objbase.h>

#include <cmath>
#include <limits>

using namespace quorvel::tts::sapi;

namespace {

// Same one-char-per-unit conversion as for messages: non-ASCII units print as '?'.
std::string narrow(const std::wstring &w)
{
    std::string out;
    for (wchar_t c : w)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

TEST_CASE("mapping: rate, volume and pitch to SAPI's ranges, clamped, NaN as normal")
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double in;
        long out;
    } rates[] = {{0.0, -10}, {0.25, -5}, {0.5, 0}, {0.75, 5}, {1.0, 10}, {2.0, 10}, {-1.0, -10}, {nan, 0}};
    for (const auto &r : rates)
        CHECK_MSG(sapiRate(r.in) == r.out, std::to_string(r.in));
    const struct {
        double in;
        unsigned short out;
    } volumes[] = {{0.0, 0}, {0.3, 30}, {1.0, 100}, {1.5, 100}, {-0.2, 0}, {nan, 100}};
    for (const auto &v : volumes)
        CHECK_MSG(sapiVolume(v.in) == v.out, std::to_string(v.in));
    const struct {
        double in;
        long out;
    } pitches[] = {{1.0, 0}, {2.0, 10}, {0.5, -10}, {1.5, 6}, {4.0, 10}, {0.0, 0}, {-1.0, 0}, {nan, 0}};
    for (const auto &p : pitches)
        CHECK_MSG(sapiPitch(p.in) == p.out, std::to_string(p.in));
}

TEST_CASE("mapping: a voice's LCID list names its language")
{
    const struct {
        const wchar_t *in;
        const wchar_t *out;
    } rows[] = {{L"804", L"zh-CN"}, {L"404;804", L"zh-TW"}, {L"409", L"en-US"}, {L"", L""},
                {L"zz", L""},       {L"804x", L""},         {L"0", L""}};
    for (const auto &r : rows)
        CHECK_MSG(languageOfLcids(r.in) == r.out, narrow(r.in) + " -> " + narrow(languageOfLcids(r.in)));
}

TEST_CASE("markup: the text is escaped inside a pitch element and offsets map back")
{
    // Source indices: A=0, '<'=1, b=2, '&'=4, the two CJK units 6 and 7, '>'=8, so the size is 9.
    const std::wstring text = L"A<b & \u6f84\u79be>";
    const Markup m = speechMarkup(text, -3);
    CHECK_MSG(m.xml == L"<pitch absmiddle=\"-3\">A&lt;b &amp; \u6f84\u79be&gt;</pitch>", narrow(m.xml));
    // One entry per markup unit plus one past the end, so the end of the markup maps to the end of
    // the text.
    CHECK(m.sourceOffset.size() == m.xml.size() + 1);
    // Where each source character begins in the markup, the map gives it back.
    const size_t prefix = m.xml.find(L'>') + 1;
    CHECK(m.sourceOffset[prefix] == 0);                             // "A"
    CHECK(m.sourceOffset[m.xml.find(L"b &")] == 2);                 // "b"
    CHECK(m.sourceOffset[m.xml.find(L"\u6f84")] == 6);              // the first CJK unit
    CHECK(m.sourceOffset[m.xml.find(L"&gt;")] == 8);                // ">"
    CHECK(m.sourceOffset[m.xml.find(L"</pitch>")] == int(text.size()));
    CHECK(m.sourceOffset.back() == int(text.size()));
    // A pitch of 40 is clamped to 10 in the attribute.
    CHECK(speechMarkup(L"x", 40).xml.find(L"absmiddle=\"10\"") != std::wstring::npos);
}

// Runs the thread's messages until done() or the time is up.
template <typename Done>
bool pumpUntil(Done done, DWORD timeoutMs)
{
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap; the wait
    // blocks at most 20 ms, so done() is polled at least that often while window messages keep
    // being dispatched.
    const DWORD start = ::GetTickCount();
    MSG message{};
    while (!done()) {
        if (::GetTickCount() - start > timeoutMs)
            return false;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

TEST_CASE("voice: the installed voices are listed with their ids, languages and genders")
{
    SapiVoice voice;
    voice.open({});
    if (!voice.created())
        SKIP("SAPI is not available here: " + narrow(voice.error()));
    const auto voices = voice.voices();
    CHECK(!voices.empty());  // Windows and Wine both install a voice
    for (const auto &v : voices) {
        std::printf("  voice \"%s\" [%s] %s\n", narrow(v.name).c_str(), narrow(v.language).c_str(),
                    narrow(v.gender).c_str());
        CHECK(!v.id.empty());
        CHECK(v.gender.empty() || v.gender == L"female" || v.gender == L"male");
    }
    // stop() is expected to return false when there was nothing to stop.
    CHECK(!voice.stop());  // nothing was being spoken
}

TEST_CASE("voice: rate, volume and the default voice reach SAPI")
{
    SapiVoice voice;
    voice.open({});
    if (!voice.created())
        SKIP("SAPI is not available here: " + narrow(voice.error()));
    if (!voice.setRate(0.75) && voice.lastResult() == E_NOTIMPL)
        SKIP("this SAPI does not implement the voice's rate (Wine's SpVoice::SetRate is a stub)");
    // 0.75 maps to 5; a skip has already been taken if this SAPI has no rate.
    CHECK(voice.rate() == 5);
    CHECK(voice.setRate(0.2));
    // 0.2 maps to -10 + 0.2 × 20 = -6.
    CHECK(voice.rate() == -6);
    CHECK(voice.setVolume(0.3));
    CHECK(voice.volume() == 30);
    CHECK(voice.clearVoice());
}

TEST_CASE("voice: speaking reports start, words with offsets into the text, and the end")
{
    SapiVoice voice;
    int starts = 0;
    int ends = 0;
    std::vector<std::pair<int, int>> words;
    // The three callbacks count the start, collect each word's start and end offsets, and count
    // the end.
    if (!voice.open({[&] { ++starts; }, [&](int s, int e) { words.emplace_back(s, e); }, [&] { ++ends; }}))
        SKIP("this SAPI does not report speech events (Wine's SpVoice does not implement SetInterest): " +
             narrow(voice.error()));
    if (voice.voices().empty())
        SKIP("this system has no SAPI voice installed (a Wine prefix has none)");
    const std::wstring text = L"one & two three";
    if (!voice.speak(text))
        SKIP("this SAPI does not speak without an audio device");
    CHECK(voice.speaking());
    CHECK(pumpUntil([&] { return ends > 0; }, 20000));
    CHECK(starts == 1 && ends == 1);
    CHECK(!voice.speaking());
    // Every word must be a non-empty range inside the caller's text, not inside the markup.
    for (const auto &[s, e] : words)
        CHECK(s >= 0 && s < e && e <= int(text.size()));
    if (!words.empty())
        CHECK(words.front().first == 0 && words.front().second == 3);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // COM comes up apartment-threaded before any test, and the optional first argument is used as
    // the test filter.
    const int code = quorvel::wintest::runAll(argc > 1 ? narrow(argv[1]) : std::string());
    ::CoUninitialize();
    return code;
}
