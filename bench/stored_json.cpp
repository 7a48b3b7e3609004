// Reading large stored JSON values: an object of N members (the stored
// answers of a questionnaire, a learner's map of notes) through the bounded
// reader, and the assessment in progress with that many answers as the
// questionnaire screen reads it (refused, as the bank has far fewer). The
// time per member should stay flat as N grows.
#include "assessment/quotient_storage.h"
#include "platform/bounded_json.h"
#include "platform/preference_store.h"

#include <benchmark/benchmark.h>

#include <QHash>

using namespace quorvel;

namespace {

std::string membersText(int n)
{
    std::string s = "{";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            s += ',';
        s += '"' + std::to_string(i) + "\":" + std::to_string(i % 4);
    }
    return s + '}';
}

void BM_ReadObject(benchmark::State &state)
{
    const std::string text = membersText(int(state.range(0)));
    for (auto _ : state) {
        auto j = readBoundedJson<nlohmann::ordered_json>(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadObject)->Arg(1000)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

class MapStore final : public PreferenceStore {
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

void BM_StoredAssessmentWithManyAnswers(benchmark::State &state)
{
    const QString text = QStringLiteral(R"({"id":"x","ageGroup":"%1","version":"parent","answers":%2,)"
                                        R"("completedAt":"2026-12-15T10:00:00.000","scores":[],"childName":null,"notes":null})")
                             .arg(QuotientQuestions::getAgeGroups().first(),
                                  QString::fromStdString(membersText(int(state.range(0)))));
    for (auto _ : state) {
        state.PauseTiming();
        MapStore store;
        store.setString(QStringLiteral("quotient_current"), text);
        QuotientStorage storage({[&store] { return static_cast<PreferenceStore *>(&store); }, {}});
        state.ResumeTiming();
        auto task = storage.getCurrentAssessment();
        benchmark::DoNotOptimize(task);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoredAssessmentWithManyAnswers)->Arg(1000)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
