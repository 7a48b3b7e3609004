#pragma once
// The running program in a window, on the fixture course and the test's fake
// platform, for UI tests: start-up, the waits and the clicks they share.
// A test derives, adjusts `platform` (stored values, HTTP answers) and the
// window size in its SetUp, then calls startProgram().

#include "fakes/fakes.h"
#include "shell/pages.h"
#include "shell/program_session.h"
#include "ui/transient_messages.h"
#include "ui_support.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

void qml_register_types_Quorvel();

namespace quorvel::uitest {

class ProgramUiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registerAllPages();
        qml_register_types_Quorvel();
    }
    void SetUp() override
    {
        ProgramSession::end();
        copyFixtureCourse(*platform.assets, QStringLiteral("course"));
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 1500);
    }
    void TearDown() override
    {
        TransientMessages::instance().dismiss();
        ProgramSession::end();
    }

    // Starts the program and waits for the home screen.
    void startProgram()
    {
        view.setSource(QUrl(QStringLiteral("qrc:/Quorvel/Shell/qml/Bootstrap.qml")));
        view.show();
        ASSERT_TRUE(waitFor([] { return ProgramSession::running() != nullptr; }, 5000));
        ASSERT_TRUE(waitFor([this] { return shows(QStringLiteral("澄禾成長營")); })) << dump();
    }

    bool shows(const QString &text) { return findText(view.contentItem(), text) != nullptr; }
    std::string dump() { return visibleTexts(view.contentItem()).join(QLatin1Char('|')).toStdString(); }

    // Waits until no page is moving and no sheet is rising or sinking: a
    // moving item does not take clicks where it is drawn. Looks everything
    // up again on every check, as pages come and go meanwhile.
    void settle()
    {
        waitFor([this] {
            for (QObject *o : view.rootObject()->findChildren<QObject *>()) {
                if (o->inherits("QQuickStackView") && o->property("busy").toBool())
                    return false;
                const QVariant risen = o->property("risen");
                if (risen.isValid() && risen.toReal() > 0 && risen.toReal() < 1)
                    return false;
            }
            return sheetsAtRest(view.contentItem());
        });
    }

    // Sheets live in the window's overlay; each popup item belongs to its
    // sheet, which is at rest when hidden, or open with its transition done.
    static bool sheetsAtRest(QQuickItem *item)
    {
        if (item->inherits("QQuickPopupItem") && item->parent()) {
            const QObject *sheet = item->parent();
            if (sheet->property("visible").toBool() && !sheet->property("opened").toBool())
                return false;
        }
        for (QQuickItem *c : item->childItems())
            if (!sheetsAtRest(c))
                return false;
        return true;
    }

    void clickText(const QString &text)
    {
        ASSERT_TRUE(waitFor([&] { return shows(text); })) << text.toStdString() << " in " << dump();
        settle();
        QQuickItem *item = findText(view.contentItem(), text);
        ASSERT_TRUE(item) << text.toStdString();
        clickWhenStill(view, item);
    }

    QmlWarnings warnings;
    fakes::FakePlatform platform;
    QQuickView view;
};

} // namespace quorvel::uitest
