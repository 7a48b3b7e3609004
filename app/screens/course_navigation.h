#pragma once
// Ways into the course's pages that several screens share: the search (from
// the home and season title bars, and Ctrl+F anywhere), the scene bank, and a
// lesson by its season id and week number.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
namespace quorvel {


class CourseNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static CourseNavigation *create(QQmlEngine *, QJSEngine *);

    // Opens the search page; when one is already on screen, its field takes focus.
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void openSceneBank();

    enum How { Push, ReplaceTop };
    static void openLesson(const QString &seasonId, int week, How how);

private:
    CourseNavigation() = default;
};

} // namespace quorvel
