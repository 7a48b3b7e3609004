/*
 * Declares the update screen's view-model. Every property but infoPoints is recomputed together
 * and announced through the single changed signal, while infoPoints is fixed text. The screen
 * calls start once and calls act for its button, and both go to the session's update service.
 */
#pragma once
// The update screen: the running version, where the update stands (title,
// icon, message, progress, release notes), the one action that fits, and
// what the learner should know about updates.

#include "ui/screen_view_model.h"

#include <QtQml/qqmlregistration.h>

namespace quorvel {

class UpdateViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString versionSubtitle READ versionSubtitle NOTIFY changed)
    Q_PROPERTY(QString phaseTitle READ phaseTitle NOTIFY changed)
    Q_PROPERTY(QString phaseIcon READ phaseIcon NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool isError READ isError NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString notesText READ notesText NOTIFY changed)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
    Q_PROPERTY(bool actionFilled READ actionFilled NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(QString actionIcon READ actionIcon NOTIFY changed)
    Q_PROPERTY(QString infoPoints READ infoPoints CONSTANT)
public:
    explicit UpdateViewModel(QObject *parent = nullptr);
    explicit UpdateViewModel(Session *session, QObject *parent = nullptr);

    // The screen has drawn its first frame: check with the account's address.
    Q_INVOKABLE void start();
    // The action of the status card.
    Q_INVOKABLE void act();

    QString versionSubtitle() const { return m_versionSubtitle; }
    QString phaseTitle() const { return m_phaseTitle; }
    QString phaseIcon() const { return m_phaseIcon; }
    bool busy() const { return m_busy; }
    bool isError() const { return m_isError; }
    QString message() const { return m_message; }
    bool showProgress() const { return m_showProgress; }
    // The raw fraction from the service; percentText holds it rounded to a whole percent.
    double progress() const { return m_progress; }
    QString percentText() const { return m_percentText; }
    QString notesText() const { return m_notesText; }
    // Derived, not stored: empty action text, as set while downloading, hides the button.
    bool hasAction() const { return !m_actionText.isEmpty(); }
    bool actionFilled() const { return m_actionFilled; }
    QString actionText() const { return m_actionText; }
    QString actionIcon() const { return m_actionIcon; }
    // Fixed bullet text, hence CONSTANT rather than tied to changed.
    QString infoPoints() const;

protected:
    void recompute(Session &session) override;

private:
    // Reads the version and connects the service's signals; both constructors call it before the
    // first build.
    void follow();

    // Set once while following the service, not on each recompute.
    QString m_version;
    QString m_versionSubtitle;
    QString m_phaseTitle;
    QString m_phaseIcon;
    bool m_busy = false;
    bool m_isError = false;
    QString m_message;
    bool m_showProgress = false;
    double m_progress = 0.0;
    QString m_percentText;
    QString m_notesText;
    bool m_actionFilled = false;
    QString m_actionText;
    QString m_actionIcon;
};

} // namespace quorvel
