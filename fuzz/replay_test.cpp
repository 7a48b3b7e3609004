// Runs one fuzz target's entry function over its kept inputs: the crashers
// found so far (regressions/<target>/) and the seed corpus (corpus/<target>/).
// Built with the normal compiler as part of the test suite, so a fixed fault
// stays fixed without a fuzzing run.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int replay(const QString &folder)
{
    int n = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".md")) || QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
            continue;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        SCOPED_TRACE(path.toStdString());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        ++n;
    }
    return n;
}

} // namespace

TEST(FuzzReplay, RegressionInputs)
{
    replay(QStringLiteral(QUORVEL_FUZZ_DIR "/regressions/" QUORVEL_FUZZ_TARGET));
}

TEST(FuzzReplay, SeedCorpus)
{
    EXPECT_GT(replay(QStringLiteral(QUORVEL_FUZZ_DIR "/corpus/" QUORVEL_FUZZ_TARGET)), 0) << "no seeds for " QUORVEL_FUZZ_TARGET;
}
