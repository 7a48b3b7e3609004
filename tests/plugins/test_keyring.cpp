/*
 * Runs the secure-storage plugin through its C registration hook, building a new store for each
 * step, so every read shows where a value really lives.
 */
#include "fakes/fakes.h"
#include "platform/platform_registry.h"
#include "platform/secure_store.h"

#include <QUuid>
#include <gtest/gtest.h>

extern "C" void quorvel_register_secure_storage(quorvel::PlatformRegistrar *);

using namespace quorvel;

namespace {
// Each call registers into its own registrar, so two stores share nothing in process beyond what
// the backend behind them keeps.
std::shared_ptr<SecureStore> freshStore()
{
    PlatformRegistrar r;
    quorvel_register_secure_storage(&r);
    return r.secureStore;
}
} // namespace

TEST(Keyring, RealKeyring)
{
    // A random key per run, so a leftover entry from an earlier run cannot make the read pass.
    const QString key = QStringLiteral("test_") + QUuid::createUuid().toString(QUuid::Id128);
    fakes::run(freshStore()->write(key, "s3cret"));
    // A second instance has no memory of its own: the value must come from the keyring.
    EXPECT_EQ(fakes::run(freshStore()->read(key)), QStringLiteral("s3cret"));
    fakes::run(freshStore()->remove(key));
    EXPECT_EQ(fakes::run(freshStore()->read(key)), std::nullopt);
}

TEST(Keyring, MemoryFallback)
{
    auto store = freshStore();
    EXPECT_EQ(fakes::run(store->read("qv_jwt")), std::nullopt);
    fakes::run(store->write("qv_jwt", "token"));
    EXPECT_EQ(fakes::run(store->read("qv_jwt")), QStringLiteral("token"));
    // Nothing outlives the process.
    EXPECT_EQ(fakes::run(freshStore()->read("qv_jwt")), std::nullopt);
    fakes::run(store->remove("qv_jwt"));
    EXPECT_EQ(fakes::run(store->read("qv_jwt")), std::nullopt);
}
