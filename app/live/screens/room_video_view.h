#pragma once
// One participant's camera or screen in the classroom: shows the newest frame
// of the track named by `trackSid`, scaled to fit with its aspect kept
// (letterboxed), and nothing at all until the first frame arrives. Frames
// come in through setFrame (the room client's video sink for the track); each
// one is uploaded once, when the item is next drawn.

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace quorvel {

class RoomVideoView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackSid READ trackSid WRITE setTrackSid NOTIFY trackSidChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)
public:
    explicit RoomVideoView(QQuickItem *parent = nullptr);

    QString trackSid() const { return m_trackSid; }
    void setTrackSid(const QString &sid);
    bool hasFrame() const { return !m_frame.isNull(); }

    // The newest frame (kept, not copied); a null image clears the view.
    void setFrame(const QImage &frame);
    // A sink for RoomClient::setVideoSink that feeds this view while it exists.
    std::function<void(const QImage &)> sink();

    // Where a frame of `frame` size goes inside `area`: as large as fits,
    // centred. Empty when either has no area.
    static QRectF letterboxed(const QSizeF &frame, const QRectF &area);

Q_SIGNALS:
    void trackSidChanged();
    void hasFrameChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QString m_trackSid;
    QImage m_frame;
    bool m_frameChanged = false;
};

} // namespace quorvel
