/*
 * Checks isOpenableUrl against a table: http and https are accepted in any case but need a host,
 * file URLs pass, and any other scheme or an empty string is refused.
 */
#include "platform/url_launcher.h"

#include <gtest/gtest.h>

TEST(UrlRule, OnlyWebAddressesWithAHostAndLocalFiles)
{
    struct Case {
        const char *url;
        bool openable;
    } cases[] = {
        {"https://example.org/replay", true},   {"HTTP://example.org", true},
        {"file:///tmp/notes.txt", true},        {"https:///no-host", false},
        {"javascript:alert(1)", false},         {"smb://server/share", false},
        {"ms-settings:privacy", false},         {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(quorvel::isOpenableUrl(QUrl(QString::fromUtf8(c.url))), c.openable) << c.url;
}
