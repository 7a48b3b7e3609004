#pragma once
// What the screen benchmarks share: an in-memory preference store and a
// session that hands out only the learner's records (the screens measured here
// reach nothing else; anything more aborts, so a benchmark cannot quietly
// start a service).

#include "platform/platform.h"
#include "platform/preference_store.h"
#include "records/app_state.h"
#include "ui/session.h"

#include <QHash>
#include <cstdlib>
#include <optional>

namespace quorvel::bench {

class MemoryStore final : public PreferenceStore {
public:
    std::optional<PrefValue> value(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        return it == m_values.cend() ? std::nullopt : std::optional<PrefValue>(*it);
    }
    QStringList keys() const override { return m_values.keys(); }
    void setValue(const QString &key, const PrefValue &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    void clear() override { m_values.clear(); }
    void flush() override {}

private:
    QHash<QString, PrefValue> m_values;
};

class RecordsOnlySession final : public Session {
public:
    explicit RecordsOnlySession(AppState &app) : m_app(app) {}
    AppState &app() override { return m_app; }
    Entitlement &account() override { std::abort(); }
    Platform &platform() override { return m_platform; }
    TtsService &tts() override { std::abort(); }
    SleepTimer &sleepTimer() override { std::abort(); }
    FeedbackService &feedback() override { std::abort(); }
    UpdateService &update() override { std::abort(); }
    ReminderService &reminder() override { std::abort(); }
    AudioPackService &recordings() override { std::abort(); }
    std::shared_ptr<LiveClient> liveClient() override { std::abort(); }
    QuotientStorage &quotientStorage() override { std::abort(); }
    RoomClientMaker roomClients() override { return {}; }

private:
    AppState &m_app;
    Platform m_platform;
};

} // namespace quorvel::bench
