/*
 * A scene-graph item that draws the newest video frame of one track. setFrame stores the frame,
 * flags it as changed and schedules a repaint; updatePaintNode uploads a flagged frame into a
 * texture once and places it in the letterboxed rectangle, or drops the node when there is nothing
 * to draw. Changing the track clears the frame, so the item stays blank until the new track's
 * first frame.
 */
#include "live/screens/room_video_view.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace quorvel {

RoomVideoView::RoomVideoView(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick never calls updatePaintNode.
    setFlag(ItemHasContents, true);
}

void RoomVideoView::setTrackSid(const QString &sid)
{
    if (sid == m_trackSid)
        return;
    m_trackSid = sid;
    // Another track's frames do not belong here.
    setFrame(QImage());
    Q_EMIT trackSidChanged();
}

void RoomVideoView::setFrame(const QImage &frame)
{
    // hasFrameChanged fires only when the frame goes from null to non-null or back, not for every
    // new frame.
    const bool had = hasFrame();
    m_frame = frame;
    m_frameChanged = true;
    update();
    if (had != hasFrame())
        Q_EMIT hasFrameChanged();
}

std::function<void(const QImage &)> RoomVideoView::sink()
{
    // The QPointer turns the sink into a no-op once the view is destroyed, even while the room
    // client still holds it.
    return [view = QPointer<RoomVideoView>(this)](const QImage &frame) {
        if (view)
            view->setFrame(frame);
    };
}

QRectF RoomVideoView::letterboxed(const QSizeF &frame, const QRectF &area)
{
    if (frame.isEmpty() || area.isEmpty())
        return {};
    // For a 1920×1080 frame in a 400×400 area at the origin, fitted is 400×225, and the y offset
    // is (400−225)/2 = 87.5.
    const QSizeF fitted = frame.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                  fitted.width(), fitted.height());
}

QSGNode *RoomVideoView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    const QRectF target = letterboxed(QSizeF(m_frame.size()), boundingRect());
    // Returning null after deleting the old node removes the image from the scene.
    if (m_frame.isNull() || target.isEmpty() || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A fresh node has no texture yet, so the current frame is uploaded even if it was already
        // flagged as drawn.
        m_frameChanged = true;
    }
    if (m_frameChanged) {
        // The frame may wrap the decoder's buffer: the texture takes a copy,
        // once per frame, and the view keeps only the newest frame.
        QSGTexture *texture = window()->createTextureFromImage(m_frame);
        // The node is dropped, but m_frameChanged stays true, so the next update retries the
        // upload.
        if (!texture) {
            delete node;
            return nullptr;
        }
        node->setTexture(texture);
        m_frameChanged = false;
    }
    node->setRect(target);
    return node;
}

} // namespace quorvel
