/*
 * Speaks text asynchronously through a SAPI voice and reports start, word and end events back in
 * terms of the caller's own text. speak() turns the text into XML with speechMarkup, keeps that
 * Markup in m_markup and records the stream number SAPI returns. SAPI posts kEventMessage to a
 * hidden message-only window, whose procedure finds the SapiVoice through GWLP_USERDATA and calls
 * drainEvents. drainEvents reports only events of the recorded stream, mapping word positions in
 * the XML back to source offsets. open() must succeed before the other members do anything, and
 * speak, stop, pause and drainEvents share m_stream, m_paused and m_markup.
 */
#include "sapi_voice_core.h"

#include <sapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

using Microsoft::WRL::ComPtr;

namespace quorvel::tts::sapi {

namespace {

// WM_APP and above is the range Windows leaves to applications, so this cannot clash with a system
// message.
constexpr UINT kEventMessage = WM_APP + 1;
// Every SapiVoice in the process uses this one class name; only the first RegisterClassW with it
// succeeds.
constexpr wchar_t kWindowClass[] = L"QuorvelSapiEvents";

// Takes ownership of a CoTaskMemAlloc'd string from SAPI, copies it and frees it; a null pointer
// gives an empty string.
std::wstring takeString(wchar_t *text)
{
    std::wstring out = text ? text : L"";
    ::CoTaskMemFree(text);
    return out;
}

// Reads a value under the token's "Attributes" subkey; an empty string means the subkey or the
// value could not be read.
std::wstring attribute(ISpObjectToken *token, const wchar_t *name)
{
    ComPtr<ISpDataKey> attributes;
    if (FAILED(token->OpenKey(L"Attributes", attributes.GetAddressOf())))
        return {};
    wchar_t *value = nullptr;
    if (FAILED(attributes->GetStringValue(name, &value)))
        return {};
    return takeString(value);
}

// Eight upper-case hex digits after "0x", 11 units with the terminator, so the 16-unit buffer
// always fits.
std::wstring hex(HRESULT hr)
{
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return code;
}

// GetEvents hands the caller whatever an event's lParam owns; this frees or releases it according
// to elParamType, and plain values need nothing.
void freeEvent(SPEVENT &event)
{
    switch (event.elParamType) {
    case SPET_LPARAM_IS_POINTER:
    case SPET_LPARAM_IS_STRING:
        ::CoTaskMemFree(reinterpret_cast<void *>(event.lParam));
        break;
    case SPET_LPARAM_IS_TOKEN:
    case SPET_LPARAM_IS_OBJECT:
        if (event.lParam != 0)
            reinterpret_cast<IUnknown *>(event.lParam)->Release();
        break;
    default:
        break;
    }
}

} // namespace

// Maps 0.5 to 0 and stretches 0.5 either side over ten steps: 0.75 gives (0.25 × 20) = 5, and 0 or
// 1 hit the limits −10 and 10. NaN or infinity falls back to 0, SAPI's normal rate.
long sapiRate(double rate)
{
    if (!std::isfinite(rate))
        return 0;
    return std::lround(std::clamp((rate - 0.5) * 20.0, -10.0, 10.0));
}

// 0.5 gives 50, and values outside 0 to 1 are clamped first; a non-finite volume gives full volume
// 100.
unsigned short sapiVolume(double volume)
{
    if (!std::isfinite(volume))
        return 100;
    return static_cast<unsigned short>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0));
}

// Scales by octaves: factor 2 gives log2 = 1 → 10, 0.5 gives −10, and about 1.41 gives 0.5 × 10 →
// 5. Zero, negative or non-finite factors give 0, the normal pitch.
long sapiPitch(double pitch)
{
    if (!std::isfinite(pitch) || pitch <= 0)
        return 0;
    // One octave up or down is SAPI's full range.
    return std::lround(std::clamp(std::log2(pitch) * 10.0, -10.0, 10.0));
}

// Only the text before the first ';' is used, read as hexadecimal: "804;409" becomes 0x804. An
// empty list or a bad first entry gives an empty string.
std::wstring languageOfLcids(const std::wstring &lcids)
{
    const std::wstring first = lcids.substr(0, lcids.find(L';'));
    wchar_t *end = nullptr;
    const unsigned long lcid = std::wcstoul(first.c_str(), &end, 16);
    // end == start means no digit was read; *end != 0 means something follows the digits. Zero and
    // values over 16 bits are not LCIDs.
    if (first.empty() || end == first.c_str() || *end != L'\0' || lcid == 0 || lcid > 0xFFFF)
        return {};
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (::LCIDToLocaleName(static_cast<LCID>(lcid), name, LOCALE_NAME_MAX_LENGTH, 0) == 0)
        return {};
    return name;
}

// Each add() appends a piece of XML and one source offset per UTF-16 unit of it, which keeps
// sourceOffset exactly as long as xml. For "a&b" at pitch 3 the tag units map to 0, 'a' to 0, the
// five units of "&amp;" to 1, 'b' to 2 and "</pitch>" to 3.
Markup speechMarkup(const std::wstring &text, long pitch)
{
    Markup m;
    auto add = [&m](const std::wstring &part, int source) {
        m.xml += part;
        m.sourceOffset.insert(m.sourceOffset.end(), part.size(), source);
    };
    add(L"<pitch absmiddle=\"" + std::to_wstring(std::clamp(pitch, -10L, 10L)) + L"\">", 0);
    for (size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case L'&': add(L"&amp;", int(i)); break;
        case L'<': add(L"&lt;", int(i)); break;
        case L'>': add(L"&gt;", int(i)); break;
        default: add(std::wstring(1, text[i]), int(i)); break;
        }
    }
    add(L"</pitch>", int(text.size()));
    // A sentinel entry, so a word ending exactly at the end of the XML still finds an offset (the
    // text's length).
    m.sourceOffset.push_back(int(text.size()));
    return m;
}

// Holds the COM voice and the message-only window; both stay null until open() gets that far.
struct SapiVoice::Impl {
    ComPtr<ISpVoice> voice;
    HWND window = nullptr;

    // The user-data pointer is 0 until open() stores the owner, so an event message arriving
    // earlier is ignored.
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == kEventMessage) {
            auto *owner = reinterpret_cast<SapiVoice *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
            if (owner != nullptr)
                owner->drainEvents();
            return 0;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
};

SapiVoice::SapiVoice() : m_impl(std::make_unique<Impl>()) {}

// The notify sink is removed first, so SAPI stops notifying the window before the text is purged
// and the window destroyed.
SapiVoice::~SapiVoice()
{
    if (m_impl->voice) {
        m_impl->voice->SetNotifySink(nullptr);
        m_impl->voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
        // A voice left paused by pause() is resumed after its text is purged.
        if (m_paused)
            m_impl->voice->Resume();
    }
    if (m_impl->window != nullptr)
        ::DestroyWindow(m_impl->window);
}

// Steps run in order: voice, window, event interest, notification. A failure sets m_error and
// m_result and returns, and the voice may already exist then, which created() shows.
bool SapiVoice::open(Events events)
{
    m_events = std::move(events);
    HRESULT hr = ::CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                    reinterpret_cast<void **>(m_impl->voice.GetAddressOf()));
    m_result = hr;
    if (FAILED(hr)) {
        m_error = L"SAPI is not available (" + hex(hr) + L")";
        return false;
    }
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Impl::windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassW(&windowClass);  // fails harmlessly when a second voice registers it again
    // HWND_MESSAGE makes a message-only window that is never shown and exists only to receive
    // kEventMessage.
    m_impl->window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (m_impl->window == nullptr) {
        m_error = L"no window for the speech events";
        return false;
    }
    ::SetWindowLongPtrW(m_impl->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Passing the same mask as both event and queued interest makes SAPI signal these three events
    // and also keep them for GetEvents.
    const ULONGLONG interest =
        SPFEI(SPEI_START_INPUT_STREAM) | SPFEI(SPEI_END_INPUT_STREAM) | SPFEI(SPEI_WORD_BOUNDARY);
    hr = m_impl->voice->SetInterest(interest, interest);
    m_result = hr;
    if (FAILED(hr)) {
        m_error = L"SAPI does not report speech events (SetInterest " + hex(hr) + L")";
        return false;
    }
    // From here on SAPI posts kEventMessage, with wParam and lParam 0, to the window for each
    // event.
    hr = m_impl->voice->SetNotifyWindowMessage(m_impl->window, kEventMessage, 0, 0);
    m_result = hr;
    if (FAILED(hr)) {
        m_error = L"SAPI does not report speech events (SetNotifyWindowMessage " + hex(hr) + L")";
        return false;
    }
    return true;
}

bool SapiVoice::created() const
{
    return bool(m_impl->voice);
}

// Does not need open(): voices are read from the SAPI voice token category. A token whose id
// cannot be read is skipped. A voice without a Name attribute uses the token's default value, and
// gender is kept only as lower-case "female" or "male".
std::vector<VoiceInfo> SapiVoice::voices()
{
    std::vector<VoiceInfo> out;
    ComPtr<ISpObjectTokenCategory> category;
    if (FAILED(::CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                                  reinterpret_cast<void **>(category.GetAddressOf()))) ||
        FAILED(category->SetId(SPCAT_VOICES, FALSE)))
        return out;
    ComPtr<IEnumSpObjectTokens> tokens;
    if (FAILED(category->EnumTokens(nullptr, nullptr, tokens.GetAddressOf())) || !tokens)
        return out;
    ComPtr<ISpObjectToken> token;
    // Next returns S_FALSE at the end of the list; ReleaseAndGetAddressOf releases the previous
    // token before each fetch.
    while (tokens->Next(1, token.ReleaseAndGetAddressOf(), nullptr) == S_OK && token) {
        VoiceInfo info;
        wchar_t *id = nullptr;
        if (FAILED(token->GetId(&id)))
            continue;
        info.id = takeString(id);
        info.name = attribute(token.Get(), L"Name");
        if (info.name.empty()) {
            wchar_t *description = nullptr;
            if (SUCCEEDED(token->GetStringValue(nullptr, &description)))
                info.name = takeString(description);
        }
        info.language = languageOfLcids(attribute(token.Get(), L"Language"));
        const std::wstring gender = attribute(token.Get(), L"Gender");
        if (_wcsicmp(gender.c_str(), L"female") == 0)
            info.gender = L"female";
        else if (_wcsicmp(gender.c_str(), L"male") == 0)
            info.gender = L"male";
        out.push_back(std::move(info));
    }
    return out;
}

// id is a token id as voices() returns it; SetId with a null category opens that token directly.
bool SapiVoice::setVoice(const std::wstring &id)
{
    if (!m_impl->voice)
        return false;
    ComPtr<ISpObjectToken> token;
    if (FAILED(::CoCreateInstance(CLSID_SpObjectToken, nullptr, CLSCTX_ALL, IID_ISpObjectToken,
                                  reinterpret_cast<void **>(token.GetAddressOf()))) ||
        FAILED(token->SetId(nullptr, id.c_str(), FALSE)))
        return false;
    m_result = m_impl->voice->SetVoice(token.Get());
    return SUCCEEDED(m_result);
}

bool SapiVoice::clearVoice()
{
    if (!m_impl->voice)
        return false;
    m_result = m_impl->voice->SetVoice(nullptr);
    return SUCCEEDED(m_result);
}

bool SapiVoice::setRate(double rate)
{
    if (!m_impl->voice)
        return false;
    m_result = m_impl->voice->SetRate(sapiRate(rate));
    return SUCCEEDED(m_result);
}

bool SapiVoice::setVolume(double volume)
{
    if (!m_impl->voice)
        return false;
    m_result = m_impl->voice->SetVolume(sapiVolume(volume));
    return SUCCEEDED(m_result);
}

// Gives 0 when there is no voice or GetRate fails, because value is left untouched.
long SapiVoice::rate()
{
    long value = 0;
    if (m_impl->voice)
        m_impl->voice->GetRate(&value);
    return value;
}

unsigned short SapiVoice::volume()
{
    unsigned short value = 0;
    if (m_impl->voice)
        m_impl->voice->GetVolume(&value);
    return value;
}

// While paused, the old text is purged and the voice resumed first, so the new text does not sit
// behind a paused one. SPF_PURGEBEFORESPEAK then drops anything still queued.
bool SapiVoice::speak(const std::wstring &text)
{
    if (!m_impl->voice)
        return false;
    if (m_paused) {
        m_impl->voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
        m_impl->voice->Resume();
        m_paused = false;
    }
    // m_markup is replaced before Speak so this stream's word events are mapped against its own
    // markup; events of earlier streams are dropped by stream number.
    m_markup = speechMarkup(text, m_pitch);
    ULONG stream = 0;
    m_result = m_impl->voice->Speak(m_markup.xml.c_str(), SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_XML, &stream);
    if (FAILED(m_result)) {
        m_stream = 0;
        return false;
    }
    m_stream = stream;
    return true;
}

// Clearing m_stream before purging makes drainEvents drop every event still queued for the purged
// text, including its end, so onEnd is not called after stop().
bool SapiVoice::stop()
{
    const bool wasSpeaking = m_stream != 0;
    m_stream = 0;  // events of the purged text are ignored
    if (m_impl->voice) {
        m_impl->voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
        if (m_paused)
            m_impl->voice->Resume();
    }
    m_paused = false;
    return wasSpeaking;
}

// Pausing needs a stream being spoken and no pause already in effect; m_paused is set only when
// Pause succeeds.
bool SapiVoice::pause()
{
    if (!m_impl->voice || m_stream == 0 || m_paused)
        return false;
    m_paused = SUCCEEDED(m_impl->voice->Pause());
    return m_paused;
}

// Events are fetched one at a time. The fields needed are copied before freeEvent releases what
// lParam owns. For word events SAPI gives the XML position in lParam and the length in wParam;
// both ends are clamped to the sourceOffset range before indexing. For "a&b" at pitch 3, the word
// at position 21 with length 7 maps to onWord(0, 3).
void SapiVoice::drainEvents()
{
    if (!m_impl->voice)
        return;
    SPEVENT event{};
    ULONG fetched = 0;
    while (m_impl->voice->GetEvents(1, &event, &fetched) == S_OK && fetched == 1) {
        const SPEVENTENUM id = static_cast<SPEVENTENUM>(event.eEventId);
        // Events from another stream, such as text replaced by speak() or stop(), are freed but
        // not reported.
        const bool current = m_stream != 0 && event.ulStreamNum == m_stream;
        const LPARAM position = event.lParam;
        const WPARAM length = event.wParam;
        freeEvent(event);
        if (!current)
            continue;
        if (id == SPEI_START_INPUT_STREAM) {
            if (m_events.onStart)
                m_events.onStart();
        } else if (id == SPEI_WORD_BOUNDARY) {
            const auto last = LPARAM(m_markup.sourceOffset.size()) - 1;
            const LPARAM from = std::clamp<LPARAM>(position, 0, last);
            const LPARAM to = std::clamp<LPARAM>(position + LPARAM(length), 0, last);
            if (m_events.onWord)
                m_events.onWord(m_markup.sourceOffset[size_t(from)], m_markup.sourceOffset[size_t(to)]);
        } else if (id == SPEI_END_INPUT_STREAM) {
            // Cleared before onEnd, so speaking() is false inside the callback and the callback
            // may call speak() again.
            m_stream = 0;
            if (m_events.onEnd)
                m_events.onEnd();
        }
    }
}

} // namespace quorvel::tts::sapi
