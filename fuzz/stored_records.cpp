// fuzz-target-links: quorvel_fuzz_readers
// Values the program keeps or is handed as JSON, over any bytes: the
// assessment record (stored in progress, completed, or given to
// quorvel-cli assessment-report) through the storage as the screen reads it
// and through the report, and the recording manifest a service answers.
// The first byte picks the reader; a refusal is an answer, a crash, a hang
// or a sanitizer report is a finding.
#include "assessment/quotient_storage.h"
#include "platform/bounded_json.h"
#include "platform/preference_store.h"
#include "recordings/recording_manifest.h"

#include <QCoroTask>
#include <QHash>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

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

// The tasks here never wait: each one has finished when it returns.
template <typename T>
T finished(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto done = [&out](QCoro::Task<T> t) -> QCoro::Task<void> { out = co_await std::move(t); };
    auto runner = done(std::move(task));
    if (!out)
        std::abort();
    return std::move(*out);
}

void assessmentRecord(const QByteArray &bytes)
{
    // As the CLI reads a file.
    if (const auto json = readBoundedJson<nlohmann::ordered_json>(bytes)) {
        try {
            const QuotientAssessment record = QuotientAssessment::fromJson(*json);
            if (!QuotientStorage::mismatchWithBank(record, QuotientQuestions::allQuestions()))
                (void)QuotientStorage::buildReport(record);
            (void)record.toJson().dump();
        } catch (const QuotientFormatError &) {
        } catch (const QuotientStorageError &) {
        }
    }
    // As the screen reads the stored one, and the lists of completed ones.
    MapStore store;
    const QString text = QString::fromUtf8(bytes);
    store.setString(QStringLiteral("quotient_current"), text);
    store.setString(QStringLiteral("quotient_completed"), text);
    store.setString(QStringLiteral("quotient_x"), text);
    QuotientStorage storage({[&store] { return static_cast<PreferenceStore *>(&store); }, [] { return qint64(1); }});
    const auto current = finished(storage.getCurrentAssessment());
    if (current && QuotientStorage::mismatchWithBank(*current, QuotientQuestions::allQuestions()))
        std::abort();   // a record that does not fit the bank is never handed to the screen
    (void)storage.takeSetAsideNotice();
    (void)storage.completedIds();
    (void)storage.completedRecord(QStringLiteral("x"));
}

void recordingManifest(const QByteArray &bytes)
{
    try {
        for (const RecordingEntry &e : parseRecordingManifest(bytes))
            (void)e;
    } catch (const ManifestError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] == 'm')
        recordingManifest(rest);
    else
        assessmentRecord(rest);
    return 0;
}
