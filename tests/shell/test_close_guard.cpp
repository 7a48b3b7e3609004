// Closing the window while the last changes cannot reach the store: the
// learner is told they will be saved at the next start, before the window goes.
#include "../screens/ui_support.h"
#include "shell/close_guard.h"

#include <QWindow>
#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::uitest::waitFor;

TEST(CloseGuard, TheLearnerIsToldBeforeTheWindowClosesWhenChangesWaitForTheNextStart)
{
    const struct {
        ExitSave saved;
        QString told;   // empty: closes at once, nothing said
    } cases[] = {
        {ExitSave::Saved, QString()},
        {ExitSave::Kept, CloseGuard::keptText()},
        {ExitSave::Lost, CloseGuard::lostText()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.saved));
        QWindow window;
        window.resize(200, 100);
        window.show();
        int saves = 0;
        QStringList shown;
        new CloseGuard(&window, [&] { ++saves; return c.saved; },
                       [&](const QString &text, int) { shown << text; }, 300);
        const bool closedAtOnce = window.close();
        EXPECT_EQ(saves, 1);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(closedAtOnce);
            EXPECT_FALSE(window.isVisible());
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        // Held open while the message shows, then closed without asking again.
        EXPECT_FALSE(closedAtOnce);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(shown, QStringList{c.told});
        EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }, 3000));
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(shown.size(), 1);
    }
}
