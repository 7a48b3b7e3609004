#pragma once
// Places a screen offers to other features. A screen names a slot ("home.entries")
// and shows whatever QML items are registered for it, in the order of
// registration, without naming their types: a feature adds its entry from its
// own registration function, so the screen does not depend on the feature.
//
//   ScreenSlots::add("home.entries", "Assessment/qml/QuotientEntryCard.qml");
//   // HomePage.qml: Repeater { model: home.entries; Loader { source: modelData } }

#include <QList>
#include <QString>
#include <QUrl>

namespace quorvel {

class ScreenSlots {
public:
    // The slot the home screen shows below the weekly practice card.
    static constexpr const char *kHomeEntries = "home.entries";

    // qmlFile: the item's path inside the QML modules ("Assessment/qml/X.qml").
    static void add(const char *slot, const char *qmlFile);
    // The items registered for a slot, in the order of registration.
    static QList<QUrl> items(const char *slot);
};

} // namespace quorvel
